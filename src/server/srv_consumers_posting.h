#pragma once

#include <vendacons_export.h>

#include <runtime/datapacket.h>
#include <runtime/variant.h>

#include <QDateTime>
#include <QString>

#include <optional>

namespace Qub_movrela {
class DbConnection;
}

// The consumer's part of a saved sale, posted by the sale's save inside its own transaction.
struct ConsumerPosting
{
    QString CDFILIAL;
    QString CDLOJA;
    QString CDCAIXA;
    QString NRSEQVENDA;
    QString CDCLIENTE;
    QString CDCONSUMIDOR;
    QString CDOPERADOR;
    QDateTime DTABERCAIX;
    // The sale's amount per balance family (CDFAMILISALD, VRSALDCONFAM), paid by personal credit.
    DataPacket families;
    // The loans between families the validation found (CDFAMILISALD, IDTPMOVEXT "D"/"C", VRMOVEXTCONS).
    DataPacket loans;
    // The receipt type of the personal-credit payment (on the sale's "V" lines).
    QString CDTIPORECE;
    // The part paid on the consumer's debit account (MOVICLIE).
    double debit = 0;
    // What the client company pays of that debit, as the sale's items carry it (each line's
    // company part, VRUNITVENDCL times the quantity, cut to the cent): the company's MOVICLIE
    // row, the consumer's own row taking the rest. Never more than the debit.
    double companyShare = 0;
    // The till lets a family go short when the consumer's balance is not checked
    // (IDPERCOMVENCPDC "S" and the consumer's IDVERSALDCON "S").
    QString IDPERCOMVENCPDC;
    // "S": the till holds the payroll debit to the basic and extra balances of the consumer's
    // type, the extra one counted over the payroll period that closes on day NRDIAFECHAFOLHA.
    QString IDSALDEXTDEBCON;
    QString NRDIAFECHAFOLHA;
    // What the till's check of the sale at settlement held the debit to on each of those
    // balances (the parts of the sale its subsidy split gave each); unset where it did not check
    // that balance, which the save then does not check either.
    std::optional<double> basicHeld;
    std::optional<double> extraHeld;
};

// The points of a loyalty campaign a sale turns into its discount, spent by the sale's save.
struct PointsSpending
{
    QString CDCLIENTE;
    QString CDCONSUMIDOR;
    QString CDCAMPANHA;
    qlonglong points = 0;
    QDate day; // points whose validity ends before it are gone
};

// Heads the failure text of a save refused for a consumer's limit; the rest is the cashier's text.
inline constexpr char consumerLimitRefusal[] = "LIMITE_CONSUMIDOR ";

namespace Srv_Kal51000 {

// Posts the consumer's part of the sale on `connection`, which must hold the save's open
// transaction: the consumer is locked first, then the loans and the "V" lines go into the
// statement with their sequence and carried balance taken now, SALDOCONS follows, and the
// debit goes into MOVICLIE: the company's share as the items carry it on a row without consumer,
// the rest on the consumer's own row. The company's share must fit in what is left of the day's
// subsidy (the consumer's VRSUBSBASICO, or the basic balance of its type where the till holds the
// debit to the balances) once the sales other tills saved meanwhile are counted; else the save is
// refused, `consumerLimitRefusal` followed by the words for the cashier. A family that would end below zero
// without leave answers "ERRO_2<family> - <name>"; the caller then rolls the whole save back.
// Under the lock the limits the till checks before the save are checked again, with what other
// tills saved meanwhile: every family's daily value (the consumer's own, else the family's) for
// every consumer, answered as the balance validation answers it ("ERRO_1 …", "ERRO_3 …"); and,
// for a consumer whose balance is checked, the maxima, the floors and the basic and extra
// balances (these with the parts the till held to them), answered `consumerLimitRefusal`
// followed by the refusal in words for the cashier.
// Empty on success, or the failure.
VENDACONS_EXPORT Variant setLancaConsumo(Qub_movrela::DbConnection &connection, const ConsumerPosting &posting);

// Checks that the consumer still holds the points the sale spends, on `connection`, which must
// hold the save's open transaction: the consumer is locked first (as setLancaConsumo locks it),
// so a second till spending the same points waits until this save ends and then finds what is
// left. Empty when the points are there; `consumerLimitRefusal` followed by the words for the
// cashier when the campaign holds fewer (another sale spent them first); or the failure.
VENDACONS_EXPORT Variant checkPointsLeft(Qub_movrela::DbConnection &connection, const PointsSpending &spending);

// What the base booked of a saved sale's payroll debit (the sale of branch, cash desk and
// number): a packet of one row, VRSUBSIDIO (the company's rows), VRCONSUMIDOR (the consumer's own
// row) and VRSALDOCONS (the consumer's balance after it, blank when the sale booked no debit).
// Papers printed after the save read these. The failure when the base did not answer.
VENDACONS_EXPORT Variant getDebitoVenda(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA);

} // namespace Srv_Kal51000
