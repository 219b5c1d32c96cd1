#pragma once

#include "servercall.h"

#include <QList>
#include <QStringList>

#include <functional>

// Several reads that need no answer of each other, made in one round trip and kept for the
// cashier's press (outside/pressreads.h), each as its own statement would have answered: its
// server function then finds it there (ServerCall::keptForPress).
//
// The combined statement answers a kind number (1, 2, ...) and, for each read in order, a HIT
// column and the read's columns; a row of kind k carries read k's values (the other reads' are
// null), HIT null on the one row of a read that found nothing:
//
//   SELECT K.KIND, A.HIT AS A_HIT, A.COL1, B.HIT AS B_HIT, B.COL2
//   FROM (SELECT 1 AS KIND UNION ALL SELECT 2) K
//   LEFT JOIN (SELECT 1 AS HIT, X.* FROM (<read 1>) X) A ON K.KIND = 1
//   LEFT JOIN (SELECT 1 AS HIT, X.* FROM (<read 2>) X) B ON K.KIND = 2
//   ORDER BY K.KIND, <each read's own order>
//
// The texts of the reads are shared with their own statements (a macro each), so both say the
// same; the columns keep their own types.
//
// Only a base across a network reads them so (PostgreSQL), where each round trip saved is a
// wait saved. On the till's own SQLite file a round trip costs nothing, and the combined
// statement costs more than the reads it stands for (the driver's work on its wide rows, and
// their copies into each read's answer): there nothing is read at once, and each server
// function reads its own statement, kept for the press as before.
namespace CombinedRead {

// One of the reads: the statement whose answer it stands for, its values and its columns.
struct Read
{
    QString statement;
    Params params;
    QStringList columns;
};

// The values of the combined statement and the reads it stands for.
struct Request
{
    Params params;
    QList<Read> reads;
};

// Runs `combined` with the values of `request` and keeps each read's answer for the press.
// Empty, or the failure (nothing is kept then). Nothing is read when no press is open (there is
// nowhere to keep the answers) nor on a SQLite base (see above); `request` is asked only when
// the statement is run, so a till that reads nothing at once builds nothing for it either.
Variant keepForPress(const Statement &combined, const std::function<Request()> &request);

} // namespace CombinedRead
