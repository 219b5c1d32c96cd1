#pragma once

#include "qub_movrela_db.h"

#include <vendacons_export.h>

#include <QString>

// What one cashier press has already read from the base, kept until the press ends so that a
// read the press makes again (the same statement with the same values) is answered without a
// round trip. Only reads that ask for it are kept, and never past the press: another till may
// change the base between two presses.
//
// A Scope is opened where the screen dispatches a key press or a click; scopes nest, and what
// is kept is dropped when the outermost one ends. With no scope open nothing is kept.
// GUI thread only (the state is the calling thread's).
namespace PressReads {

class VENDACONS_EXPORT Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Whether a press is open now.
VENDACONS_EXPORT bool open();
// The rows kept for `name` with `params` in this press; false when none are.
VENDACONS_EXPORT bool find(const QString &name, const Qub_movrela::Params &params, Qub_movrela::QueryRows *rows);
// Keeps `rows` as the answer of `name` with `params` until the press ends (nothing when no
// press is open).
VENDACONS_EXPORT void keep(const QString &name, const Qub_movrela::Params &params, const Qub_movrela::QueryRows &rows);

} // namespace PressReads
