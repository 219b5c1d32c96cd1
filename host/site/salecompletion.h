#pragma once

#include <runtime/datapacket.h>

#include <QString>
#include <QStringList>

#include <functional>

// What a stored sale still does outside the base once its save has committed, kept with the
// commit: the save writes each step the sale has (ETAPAVENDA, not done) in its own transaction,
// and every door that ends the sale standing runs the steps not done through `finish`: the save,
// the save again under the key of a save whose answer was lost, and the start after a stop. Each
// step is marked done once it is done, so a stop in the middle leaves the rest for the next door
// and nothing runs twice but the step the stop caught before its mark, which its partner, keyed
// by the sale, applies once. A step the partner refused or did not answer is not done: it stays,
// the cashier is told, and it is tried again at the end of the desk's next sale and at the next
// start, until the partner takes it.
//
// The steps: the cashback uses posted to 4ALL and UDS ("4ALL", "UDS").
namespace SaleCompletion {

struct Step
{
    QString name;    // "4ALL", "UDS"
    QString address; // where it goes
    QString cpf;
    double value = 0;
};

// The steps of a sale about to be saved, from the rows it is saved with.
QList<Step> stepsOf(const DataPacket &saleRows);

// Runs the steps of the stored sale not done yet, in order, each marked done once done. Answers
// what the cashier must read of the steps left undone (the partner refused or did not answer).
QStringList finish(const QString &cdFilial, const QString &cdCaixa, const QString &nrSeqVenda);
// Runs `finish` for every standing sale of the desk with a step not done but `except` (the sale
// whose end runs it, which has just run its own); the first step still not done ends the pass, so
// a partner still away is waited for once. At the start (no `except`) the steps of the desk's
// sales cancelled before their postings went are closed, never to be sent. Answers what `finish`
// answered.
// A sale's end (with `except`) asks the base nothing when the till knows the desk has no step
// left: a pass found none and no end has left one since (a step refused, unanswered, stopped
// before, done and not marked, or not read). The start always asks.
QStringList finishDesk(const QString &cdFilial, const QString &cdCaixa, const QString &except = QString());
// The desk may have a stored sale whose steps no end ran (its save's outcome unknown): its next
// sale's end asks the base.
void mayHaveLeft(const QString &cdFilial, const QString &cdCaixa);

// Test seam: asked before each step ("4ALL"); true stands for the till stopping there, before
// the step and every one after it. Empty function: no stop.
using StopPoint = std::function<bool(const QString &step)>;
void setStopPoint(StopPoint point);

} // namespace SaleCompletion
