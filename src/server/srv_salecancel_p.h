#pragma once

#include "srv_salecancel.h"

#include <outside/pkg_hrk00002.h>

#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace ConsumerAccounts {
class Session;
}

// Shared by the sale-cancellation files of the server layer; not part of its interface.
namespace SaleCancellation {

// The sale a cancellation found, as its lookup's first row gives it, with the partner columns
// the notifications read.
struct CancelledSale
{
    QString CDFILIAL;
    QString CDCAIXA;
    QString NRSEQVENDA;
    QString CDCLIENTE;
    QString CDCONSUMIDOR;
    QString CDLOJA;
    QDateTime DTABERTUR;
    QString NRVENDAREST;
    QString NRCOMANDAVND;
    QString NRCPFFID4ALL;
    QString NRCPFFIDUDS;
    QString IDPEDINTEPROMO;
    QString NRINSCRCONS;
    QString IDREQVALPRE;
    QString IDREQCOREBANC;
    QString NRCPFCOREBANC;
    QString IDCUPOMVIMO;
    QString IDBENEFVIMO;
    QString NRTELVIMO;
    double VRTOTVIMO = 0;
    QString NRCPFFIXECRM;
    double VRRESGFIXECRM = 0;
    QString NRIDBONUSCRM;
    QString NRNFCECRMBONUS;
    QString NRTELGCOM;      // the customer's phone the GCOM cashback knows the sale by
    int walletPayments = 0; // the sale's AME wallet payments (cash movements with a payment id)

    static CancelledSale fromRow(const DataPacket &rows);
};

// What the committed cancellation leaves to do outside the base.
struct Outcome
{
    bool cancelled = false;       // a sale was found and marked cancelled
    bool statementLines = false;  // the sale had statement lines, now reversed
    bool debitMovements = false;  // the sale had consumer-debit movements, now marked cancelled
    CancelledSale sale;
};

// The statement statements shared by the write and the export after the commit.
bool isElectronic(const QString &kind);
bool isConsumerKind(const QString &kind);

// Writes the cancellation in one transaction; `items` gets the lookup's rows. Answers the
// failure (everything rolled back) or empty.
Variant writeCancellation(const Srv_Kal51000::SaleCancelRequest &request, DataPacket &items, Outcome &outcome);

// Files, inside the cancellation's transaction, each step outside the base the sale owes
// (srv_salecancel_steps.cpp), or only those named in `only`; false with the session's failure.
bool fileSteps(ConsumerAccounts::Session &db, const Srv_Kal51000::SaleCancelRequest &till, const Outcome &outcome,
               const QStringList &only = {});

// The sale's row with the columns the steps read (CancelledSale::fromRow); false with the
// session's failure.
bool saleRow(ConsumerAccounts::Session &db, const QString &branch, const QString &desk, const QString &saleNumber,
             DataPacket &row);

// The steps' senders: true once the step is done (the server took it, the partner confirmed
// it). Nothing here fails the cancellation: each outcome is logged.
using Srv_Kal51000::SaleCancelRequest;
// The central base's debit changes, in order: the sale's pending mark is cleared once every one
// went through, else the cashier is told it stays pending.
bool mirrorDebit(const SaleCancelRequest &request, const CancelledSale &sale);
bool exportStatement(const SaleCancelRequest &request, const CancelledSale &sale);
bool refreshCentralBalance(const SaleCancelRequest &request, const CancelledSale &sale);
// The till did the step already (setCancelStepDoneCheck).
bool doneByTill(const char *code, const CancelledSale &sale);
bool notify4All(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyUds(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyPromo(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyOnlineLoyalty(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyGiftVoucher(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyCoreBanking(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyVimo(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyFixeCrm(const SaleCancelRequest &request, const CancelledSale &sale);
bool notifyCrmBonus(const SaleCancelRequest &request, const CancelledSale &sale);

// The cancellation's daily log under the site's Dados folder. Never given a secret.
void logCancel(const QString &text);

// Money as partners read it: two decimals with a point, whatever the machine's locale.
QString pointMoney(double value);

} // namespace SaleCancellation
