/*
 * Writes a consumer's credit purchase for one till, either a load onto a balance family or a card
 * recharge, and cancels such loads. Purchase checks its input and draws movement and document
 * numbers. It then writes, in one transaction, a cash movement per tender row; for a load it also
 * writes a statement line per row and the family's new balance, while holding the consumer's row
 * lock. LoadCancel finds the load's credit lines in the till session and refuses when the credit
 * was spent or already cancelled; otherwise it writes matching debit lines. For online accounts
 * both probe the statement server inside the transaction and send their lines only after commit,
 * keeping them marked pending until it answers. The Srv_Kal51000 functions wrap these, list
 * pending and cancellable loads, draw deposit numbers and append the monthly log.
 */
#include "srv_consumers_credit.h"
#include "srv_consumers.h"
#include "srv_consumers_p.h"

#include "servercall.h"
#include "statement.h"
#include "trdmvendacons.h"

#include <outside/pkg_hrk00002.h>
#include <outside/qub_proximocodigo.h>
#include <outside/ravuvozozod.h>
#include <runtime/characters.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QMap>
#include <QFile>
#include <QTextStream>
#include <QDebug>

#include <optional>

namespace {

using namespace ConsumerAccounts;
using Qub_proximocodigo::TdtmQubProxCodigo;

// The same row lock the sale's consumer posting takes: loads and sales of one consumer queue
// behind each other, so each line carries the balance the one before it left.
const Statement adqTravaConsCompCred{"adqTravaConsCompCred",
    "SELECT CDCONSUMIDOR FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR",
    {.sqlite = {},
     .postgresql = "SELECT CDCONSUMIDOR FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE "
                   "AND CDCONSUMIDOR = :P_CDCONSUMIDOR FOR UPDATE"}};
// Counts this consumer's credit lines carrying the deposit number on this till. Unlike the line
// selects below, this key leaves out the till opening date and adds client and consumer.
const Statement adqCargaGravada{"adqCargaGravada",
    "SELECT COUNT(*) AS QTLINHAS FROM EXTRATOCONS WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR AND NRDEPOSICONS = :P_NRDEPOSICONS "
    "AND IDTPMOVEXT = 'C'"};
// The branch's default client, written on cash movements whose purchase brings none; a recharge is
// not required to have a client.
const Statement adqParaVendCompCred{"adqParaVendCompCred",
    "SELECT CDCLIENTE FROM PARAVEND WHERE CDFILIAL = :P_CDFILIAL"};
// The stored balance of one family for the consumer: loads add to it and cancels take from it.
const Statement adqSaldoFamCompCred{"adqSaldoFamCompCred",
    "SELECT VRSALDCONFAM FROM SALDOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND CDFAMILISALD = :P_CDFAMILISALD"};
// One non-fiscal document row per tender, written only when the purchase has a COO number.
const Statement acmInsDocNFisECF{"acmInsDocNFisECF",
    "INSERT INTO DOCNFISCECF (NRSERIEEFCDOCNF, NRSEQECFDOCNF, NRCOODOCNFIS, NRGNFDOCNFIS, NRGRGDOCNFIS, NRCDCDOCNFIS, "
    "IDTPDENOMDOCNF, DTHRFINEMISEFC, DTMOVIDOCNFIS) VALUES (:NRSERIEEFCDOCNF, :NRSEQECFDOCNF, :NRCOODOCNFIS, "
    ":NRGNFDOCNFIS, :NRGRGDOCNFIS, :NRCDCDOCNFIS, :IDTPDENOMDOCNF, :DTHRFINEMISEFC, :DTMOVIDOCNFIS)"};
// One cash movement per tender row; NRDEPOSICONS ties it to the load so the retry check, the
// tender list and the cancel can find it.
const Statement acmCriaMovCaixa{"acmCriaMovCaixa",
    "INSERT INTO MOVCAIXA (CDFILIAL, CDCAIXA, DTABERCAIX, NRSEQUMOVI, NRSEQUMOVIMSDE, IDTIPOMOVIVE, DSMOVIVEND, "
    "VRMOVIVEND, NRSEQVENDA, CDTIPORECE, DTHRINCMOV, NMTIPORECEORIG, CDCLIENTE, DTMOVIMCAIXA, CDAGECHEQVEN, "
    "CDBANCHEQVEN, CDCNTCHEQVEN, NRCHEQUEVEND, NRCARTBANCO, CDNSUHOSTTEF, VRMOVIVEOUT, VRCOTINDOUT, DTDEPCHEQVEN, "
    "NRSERCAIXADOCNF, NRSEQCAIXADOCNF, NRDEPOSICONS) VALUES (:CDFILIAL, :CDCAIXA, :DTABERCAIX, :NRSEQUMOVI, :NRSEQUMOVIMSDE, "
    ":IDTIPOMOVIVE, :DSMOVIVEND, :VRMOVIVEND, :NRSEQVENDA, :CDTIPORECE, :DTHRINCMOV, :NMTIPORECEORIG, :CDCLIENTE, "
    ":DTMOVIMCAIXA, :CDAGECHEQVEN, :CDBANCHEQVEN, :CDCNTCHEQVEN, :NRCHEQUEVEND, :NRCARTBANCO, :CDNSUHOSTTEF, "
    ":VRMOVIVEOUT, :VRCOTINDOUT, :DTDEPCHEQVEN, :NRSERCAIXADOCNF, :NRSEQCAIXADOCNF, :NRDEPOSICONS)"};
// A card recharge leaves no statement line: its cash movements carry its deposit number.
const Statement adqRecargaGravada{"adqRecargaGravada",
    "SELECT COUNT(*) AS QTLINHAS FROM MOVCAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND DTABERCAIX = :P_DTABERCAIX AND NRDEPOSICONS = :P_NRDEPOSICONS"};
// Shared by loads and cancels. VRSALDCONEXT is the family balance after the line, and
// NRSEQMOVCAIXA is the cash movement the line belongs to.
const Statement acmInsExtratoCompCred{"acmInsExtratoCompCred",
    "INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, CDTIPORECE, IDTPMOVEXT, "
    "DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, CDFILIAL, CDCAIXA, NRSEQVENDA, DTABERCAIX, NRDEPOSICONS, NRSEQMOVCAIXA) "
    "VALUES (:CDCLIENTE, :CDCONSUMIDOR, :CDFAMILISALD, :DTMOVEXTCONS, :NRSEQMOVEXT, :CDTIPORECE, :IDTPMOVEXT, "
    ":DSOPEEXTCONS, :VRMOVEXTCONS, :VRSALDCONEXT, :CDFILIAL, :CDCAIXA, :NRSEQVENDA, :DTABERCAIX, :NRDEPOSICONS, "
    ":NRSEQMOVCAIXA)"};
// The load's credit lines in this till session: the lines sent to the statement server after a
// load, and the lines a cancel debits.
const Statement adqExtratoConsCred{"adqExtratoConsCred",
    "SELECT CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, CDTIPORECE, CDFILIAL, CDCAIXA, "
    "DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, IDTPMOVEXT, NRDEPOSICONS, NRSEQMOVCAIXA FROM EXTRATOCONS "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND DTABERCAIX = :P_DTABERCAIX "
    "AND NRDEPOSICONS = :P_NRDEPOSICONS AND IDTPMOVEXT = 'C'"};
// One WHERE clause for both export-mark updates, so they touch exactly the credit lines
// adqExtratoConsCred selects.
#define LOAD_LINES_KEY                                                                                     \
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND DTABERCAIX = :P_DTABERCAIX "                     \
    "AND NRDEPOSICONS = :P_NRDEPOSICONS AND IDTPMOVEXT = 'C'"
// The load's lines stay marked as owed to the online statement server until it takes them.
const Statement acmExpCargaPendente{"acmExpCargaPendente", "UPDATE EXTRATOCONS SET IDEXPEXTCONS = 'P' " LOAD_LINES_KEY};
// Set only after the statement server answered, in a call of its own after the commit.
const Statement acmExpCargaFeita{"acmExpCargaFeita", "UPDATE EXTRATOCONS SET IDEXPEXTCONS = 'S' " LOAD_LINES_KEY};
#undef LOAD_LINES_KEY

// One row per load that has a deposit number, written in the load's transaction and deleted by
// setCargaConcluida.
const Statement acmInsCargaPendente{"acmInsCargaPendente",
    "INSERT INTO CARGAPENDCONS (CDFILIAL, CDCAIXA, NRDEPOSICONS, CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDFAMILISALD, "
    "NMFAMILISALD, NRCUPOMCARGA, NRSEQECFDOCNF, VRSALDCREDFAM, DTABERCAIX, DTMOVIMENTO, DTGRAVACARGA, DSCOMPRACREDTEF) "
    "VALUES (:CDFILIAL, :CDCAIXA, :NRDEPOSICONS, :CDCLIENTE, :CDCONSUMIDOR, :NMCONSUMIDOR, :CDFAMILISALD, "
    ":NMFAMILISALD, :NRCUPOMCARGA, :NRSEQECFDOCNF, :VRSALDCREDFAM, :DTABERCAIX, :DTMOVIMENTO, :DTGRAVACARGA, "
    ":DSCOMPRACREDTEF)"};
// Pending loads of a till, oldest written first, ties broken by deposit number.
const Statement adqCargasPendentes{"adqCargasPendentes",
    "SELECT CDFILIAL, CDCAIXA, NRDEPOSICONS, CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDFAMILISALD, NMFAMILISALD, "
    "NRCUPOMCARGA, NRSEQECFDOCNF, VRSALDCREDFAM, DTABERCAIX, DTMOVIMENTO, DTGRAVACARGA, DSCOMPRACREDTEF "
    "FROM CARGAPENDCONS WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA ORDER BY DTGRAVACARGA, NRDEPOSICONS"};
// The load's tenders in movement order, with the original tender name given back under the plain
// name NMTIPORECE.
const Statement adqMovCaixaCarga{"adqMovCaixaCarga",
    "SELECT NMTIPORECEORIG AS NMTIPORECE, VRMOVIVEND, CDTIPORECE, IDTIPOMOVIVE, CDNSUHOSTTEF FROM MOVCAIXA "
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND DTABERCAIX = :P_DTABERCAIX "
    "AND NRDEPOSICONS = :P_NRDEPOSICONS ORDER BY NRSEQUMOVI"};
// The document number the first write of a load gave its last movement.
const Statement adqDocumentoCarga{"adqDocumentoCarga",
    "SELECT NRSEQCAIXADOCNF FROM MOVCAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND DTABERCAIX = :P_DTABERCAIX AND NRDEPOSICONS = :P_NRDEPOSICONS ORDER BY NRSEQUMOVI DESC"};
// Ends a load's unfinished state; the movements and lines the load wrote stay.
const Statement acmDelCargaPendente{"acmDelCargaPendente",
    "DELETE FROM CARGAPENDCONS WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND NRDEPOSICONS = :P_NRDEPOSICONS"};

// The columns every tender row must bring; the others (cheque, card, foreign currency,
// descriptions) are written empty when the payment screen left them out.
const QStringList requiredColumns{"IDTIPOMOVIVE", "VRMOVIVEND", "CDTIPORECE", "DTHRINCMOV"};

// The movement description of every recharge tender, used instead of the row's own DSMOVIVEND.
const QString recargaText = QStringLiteral("RECARGA TARVOLENS");

// Renders a parameter for the log: unset as "vazio", dates in the local format, numbers through
// FloatToStr, anything else as its text.
QString logValue(const Variant &value)
{
    if (!isSet(value))
        return QStringLiteral("vazio");
    if (value.kind() == Variant::Kind::DateTime)
        return PtBr::DateTimeToStr(value.toDateTime());
    if (value.kind() == Variant::Kind::Double || value.kind() == Variant::Kind::Integer)
        return PtBr::FloatToStr(value.toDouble());
    return value.toString();
}

// A column the packet lacks reads as null instead of failing, which is how the optional tender
// columns go in empty.
Variant column(const DataPacket &packet, int row, const char *name)
{
    return packet.fieldIndex(QString::fromLatin1(name)) < 0 ? Variant::null() : packet.value(row, QString::fromLatin1(name));
}

// Text of a column, empty when the column is absent or its value unset.
QString text(const DataPacket &packet, int row, const char *name)
{
    const Variant value = column(packet, row, name);
    return isSet(value) ? value.toString() : QString();
}

// One credit purchase, used once through run(). It holds references to the caller's input and
// document string, so both must outlive it. The drawn numbers, default client, stamp and captured
// lines pass from one step to the next through its fields.
class Purchase
{
public:
    Purchase(const Srv_Kal51000::CreditPurchaseWrite &in, QString &document) : m_in(in), m_document(document) {}

    Variant run();

private:
    // A recharge is recognised by its family code alone; it writes cash movements only, with no
    // statement line or stored balance.
    bool recharge() const { return m_in.CDFAMILISALD == Srv_Kal51000::RecargaTarvolens; }
    bool online() const { return m_in.IDEXTCONSONLINE == QLatin1String("S"); }
    QString refusal() const;
    bool drawNumbers(Variant *failure);
    Variant write();
    std::optional<Variant> writtenBefore(Session &db, const Statement &count, const Params &key, const QString &what);
    bool insert(Session &db, const Statement &statement, const Params &values, const QString &title);
    bool insertDocument(Session &db, const QString &document);
    bool writeRow(Session &db, int row, double &balance, QString &statementSequence);
    bool keepUnfinished(Session &db);
    void afterCommit();
    void sendLoad();
    // Key of the load's rows in this till session, shared by the recharge retry check, the
    // document lookup, the line select and both export marks.
    Params loadLines() const
    {
        return {{"P_CDFILIAL", m_in.CDFILIAL}, {"P_CDCAIXA", m_in.CDCAIXA}, {"P_DTABERCAIX", m_in.DTABERCAIX},
                {"P_NRDEPOSICONS", m_in.NRDEPOSICONS}};
    }

    const Srv_Kal51000::CreditPurchaseWrite &m_in;
    // The caller's output: the last drawn document number, or on a retry the one stored with the
    // first write.
    QString &m_document;
    // First of the block of movement numbers drawn for all rows; row n uses m_firstMovement + n.
    qint64 m_firstMovement = 0;
    // One document number per tender row, in row order.
    QStringList m_documents;
    // Filled from PARAVEND inside write(), before any row is written.
    QString m_defaultClient;
    // One stamp shared by all of the purchase's statement lines.
    QDateTime m_stamp;
    // The credit lines captured inside the transaction, sent only after the commit.
    DataPacket m_sentLines;
};

// Empty when the input may be written; otherwise the first reason found. A family code is always
// required, but client and consumer only for a load.
QString Purchase::refusal() const
{
    if (m_in.CDFAMILISALD.trimmed().isEmpty())
        return QStringLiteral("setGravaCompCred: a família de saldo da carga está vazia");
    if (!recharge() && (m_in.CDCLIENTE.trimmed().isEmpty() || m_in.CDCONSUMIDOR.trimmed().isEmpty()))
        return QStringLiteral("setGravaCompCred: a carga não tem cliente e consumidor");
    if (const QString lacking = missingColumn(m_in.movements, requiredColumns); !lacking.isEmpty())
        return QStringLiteral("setGravaCompCred: falta a coluna %1 nos movimentos de caixa").arg(lacking);
    return {};
}

// Every number the purchase needs is drawn before anything is written: a failed draw stops the
// purchase with its error text instead of writing with a stale number.
bool Purchase::drawNumbers(Variant *failure)
{
    const int rows = int(m_in.movements.rows.size());
    // No tenders: nothing is drawn, and m_document keeps whatever the caller passed in.
    if (rows == 0)
        return true;
    Srv_Kal51000::LogCompraCred(QStringLiteral("Criou a proximo codigo"));
    Srv_Kal51000::LogCompraCred(QStringLiteral("PrxMovCaixa ") + m_in.CDFILIAL + m_in.CDCAIXA
                                + m_in.DTABERCAIX.toString(QStringLiteral("ddMMyyyyhhmmss")));
    // Numbers are drawn here, before write() opens its transaction.
    TdtmQubProxCodigo service;
    // One call reserves as many movement numbers as there are rows; with 3 rows and an answer of
    // 41, the rows take 41, 42 and 43.
    const auto movement = service.PrxMovCaixa(m_in.CDFILIAL, m_in.CDCAIXA, m_in.DTABERCAIX, rows);
    if (!movement.ok()) {
        *failure = movement.answer();
        return false;
    }
    m_firstMovement = movement.value();
    for (int row = 0; row < rows; ++row) {
        // A document number is drawn per row, one at a time; the first failure stops the draw with
        // the service's own answer.
        const auto document = service.PrxDocNFiscEcf(m_in.NRSERIEIMP);
        Srv_Kal51000::LogCompraCred(QStringLiteral("PrxDocNFiscEcf ") + m_in.NRSERIEIMP);
        if (!document.ok()) {
            *failure = document.answer();
            return false;
        }
        m_documents.append(document.text());
    }
    // The last row's document is the one the caller gets back and the one the pending-load row
    // records.
    m_document = m_documents.constLast();
    return true;
}

// One insert and its value lines in the log, one line a column.
bool Purchase::insert(Session &db, const Statement &statement, const Params &values, const QString &title)
{
    // Every parameter except DTMOVEXTCONS and NRSEQUMOVIMSDE is logged before the run. "Executa"
    // is logged only on success, so a failed insert leaves its parameters as the last lines.
    Srv_Kal51000::LogCompraCred(QStringLiteral("Passagem de parametros para o ") + title);
    for (const Param &value : values) {
        if (value.name == QLatin1String("DTMOVEXTCONS") || value.name == QLatin1String("NRSEQUMOVIMSDE"))
            continue;
        Srv_Kal51000::LogCompraCred(value.name + QStringLiteral(": ") + logValue(value.value));
    }
    if (!db.run(statement, values))
        return false;
    Srv_Kal51000::LogCompraCred(QStringLiteral("Executa ") + title);
    return true;
}

// The non-fiscal document of a tender, when the voucher was printed before the write.
bool Purchase::insertDocument(Session &db, const QString &document)
{
    // IDTPDENOMDOCNF is always "CN", the emission time is the moment of the write, and the two
    // remaining counters go in null.
    const Params values{{"NRSERIEEFCDOCNF", m_in.NRSERIEIMP}, {"NRSEQECFDOCNF", document}, {"NRCOODOCNFIS", m_in.NRCOO},
                        {"NRGNFDOCNFIS", m_in.NRGNF}, {"NRGRGDOCNFIS", Variant::null()},
                        {"NRCDCDOCNFIS", Variant::null()}, {"IDTPDENOMDOCNF", QStringLiteral("CN")},
                        {"DTHRFINEMISEFC", Clock::now()}, {"DTMOVIDOCNFIS", m_in.DTMOVIMENTO}};
    return insert(db, acmInsDocNFisECF, values, QStringLiteral("acmInsDocNFisECF"));
}

// Writes tender row `row`: the optional document, its cash movement and, for a load, a statement
// line. balance comes in as the family balance before the row and leaves as the balance after it.
// statementSequence carries the statement sequence from row to row.
bool Purchase::writeRow(Session &db, int row, double &balance, QString &statementSequence)
{
    const DataPacket &rows = m_in.movements;
    // Ten digits, zero padded: first movement 41 and row 2 give 0000000043.
    const QString movement = QString::number(m_firstMovement + row).rightJustified(10, QLatin1Char('0'));
    // value() gives an empty string for a row that has no drawn document.
    const QString document = m_documents.value(row);
    // Without a COO number no document row is written, yet the movement below still records the
    // drawn document number.
    if (!m_in.NRCOO.trimmed().isEmpty() && !insertDocument(db, document))
        return false;
    const double amount = column(rows, row, "VRMOVIVEND").toDouble();
    // The original tender name when the screen sent one, else the plain name; either is cut to 40
    // characters below.
    QString receiptName = text(rows, row, "NMTIPORECEORIG");
    if (receiptName.isEmpty())
        receiptName = text(rows, row, "NMTIPORECE");
    const Variant chequeDate = column(rows, row, "DTDEPCHEQVEN");
    QString movementText = recargaText;
    if (!recharge())
        movementText = Characters::cut(text(rows, row, "DSMOVIVEND"), 250);
    // A blank client falls back to the branch default read from PARAVEND.
    QString client = m_in.CDCLIENTE;
    if (client.trimmed().isEmpty())
        client = m_defaultClient;
    // NRSEQUMOVIMSDE repeats the movement number, an unset cheque date goes in null, and a blank
    // deposit number goes in as null.
    if (!insert(db, acmCriaMovCaixa,
                {{"CDFILIAL", m_in.CDFILIAL}, {"CDCAIXA", m_in.CDCAIXA}, {"DTABERCAIX", m_in.DTABERCAIX},
                 {"NRSEQUMOVI", movement}, {"NRSEQUMOVIMSDE", movement},
                 {"IDTIPOMOVIVE", text(rows, row, "IDTIPOMOVIVE")},
                 {"DSMOVIVEND", movementText},
                 {"VRMOVIVEND", amount}, {"NRSEQVENDA", Variant::null()}, {"CDTIPORECE", text(rows, row, "CDTIPORECE")},
                 {"DTHRINCMOV", column(rows, row, "DTHRINCMOV")}, {"NMTIPORECEORIG", Characters::cut(receiptName, 40)},
                 {"CDCLIENTE", client},
                 {"DTMOVIMCAIXA", m_in.DTMOVIMENTO}, {"CDAGECHEQVEN", text(rows, row, "CDAGECHEQVEN")},
                 {"CDBANCHEQVEN", text(rows, row, "CDBANCHEQVEN")}, {"CDCNTCHEQVEN", text(rows, row, "CDCNTCHEQVEN")},
                 {"NRCHEQUEVEND", text(rows, row, "NRCHEQUEVEND")}, {"NRCARTBANCO", text(rows, row, "NRCARTBANCO")},
                 {"CDNSUHOSTTEF", text(rows, row, "CDNSUHOSTTEF")}, {"VRMOVIVEOUT", money(column(rows, row, "VRMOVIVEOUT"))},
                 {"VRCOTINDOUT", money(column(rows, row, "VRCOTINDOUT"))},
                 {"DTDEPCHEQVEN", isSet(chequeDate) ? chequeDate : Variant::null()},
                 {"NRSERCAIXADOCNF", m_in.NRSERIEIMP}, {"NRSEQCAIXADOCNF", document},
                 {"NRDEPOSICONS", m_in.NRDEPOSICONS.trimmed().isEmpty() ? Variant::null() : Variant(m_in.NRDEPOSICONS)}},
                QStringLiteral("acmCriaMovCaixa")))
        return false;
    // A recharge ends here: its cash movements are its only record.
    if (recharge())
        return true;
    const QString own = text(rows, row, "DSOPEEXTCONS");
    // The column holds 30 characters: a long description is cut, never a failed load.
    QString description = own.isEmpty() ? QStringLiteral("QUB - Crédito Caixa ") : own + QLatin1Char(' ');
    // The row's own description plus a space, or the default text, then the till code; "BALCAO" on
    // till 003 gives "BALCAO 003".
    description = Characters::cut(description + m_in.CDCAIXA, 30);
    // Credit and running balance are both rounded to cents: 10.00 before and a 5.25 tender leave
    // 15.25 on the line.
    const double credit = Money::RoundDec(amount, 2);
    balance = Money::RoundDec(balance + credit, 2);
    // The sequence is taken per consumer and family at m_stamp; a failure here stops the purchase
    // before its commit.
    if (!nextStatementSequence(db, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, m_in.CDFAMILISALD, m_stamp, statementSequence))
        return false;
    if (!insert(db, acmInsExtratoCompCred,
                {{"CDCLIENTE", m_in.CDCLIENTE}, {"CDCONSUMIDOR", m_in.CDCONSUMIDOR}, {"CDFAMILISALD", m_in.CDFAMILISALD},
                 {"DTMOVEXTCONS", m_stamp}, {"NRSEQMOVEXT", statementSequence},
                 {"CDTIPORECE", text(rows, row, "CDTIPORECE")}, {"IDTPMOVEXT", QStringLiteral("C")},
                 {"DSOPEEXTCONS", description}, {"VRMOVEXTCONS", credit}, {"VRSALDCONEXT", balance},
                 {"CDFILIAL", m_in.CDFILIAL}, {"CDCAIXA", m_in.CDCAIXA}, {"NRSEQVENDA", Variant::null()},
                 {"DTABERCAIX", m_in.DTABERCAIX}, {"NRDEPOSICONS", m_in.NRDEPOSICONS}, {"NRSEQMOVCAIXA", movement}},
                QStringLiteral("acmInsEXTRATOCONS")))
        return false;
    Srv_Kal51000::LogCompraCred(QStringLiteral("***"));
    return true;
}

// Until its voucher is printed and its card payment confirmed the load is kept as not
// finished, in the transaction that writes it: either both stand or neither does.
bool Purchase::keepUnfinished(Session &db)
{
    // Without a deposit number no pending row is kept.
    if (m_in.NRDEPOSICONS.trimmed().isEmpty())
        return true;
    // NRSEQECFDOCNF is the last drawn document, and the family balance sent by the screen is
    // stored rounded to cents.
    return db.run(acmInsCargaPendente,
                  {{"CDFILIAL", m_in.CDFILIAL}, {"CDCAIXA", m_in.CDCAIXA}, {"NRDEPOSICONS", m_in.NRDEPOSICONS},
                   {"CDCLIENTE", m_in.CDCLIENTE}, {"CDCONSUMIDOR", m_in.CDCONSUMIDOR},
                   {"NMCONSUMIDOR", Characters::cut(m_in.NMCONSUMIDOR, 60)}, {"CDFAMILISALD", m_in.CDFAMILISALD},
                   {"NMFAMILISALD", Characters::cut(m_in.NMFAMILISALD, 30)}, {"NRCUPOMCARGA", m_in.NRCUPOMCARGA},
                   {"NRSEQECFDOCNF", m_document}, {"VRSALDCREDFAM", Money::RoundDec(m_in.VRSALDCREDFAM, 2)},
                   {"DTABERCAIX", m_in.DTABERCAIX}, {"DTMOVIMENTO", m_in.DTMOVIMENTO},
                   {"DTGRAVACARGA", Clock::now()}, {"DSCOMPRACREDTEF", m_in.DSCOMPRACREDTEF}});
}

// A retry of a load or recharge already written (its answer was lost) writes nothing and has
// the answer the first write had; empty when this is the first write.
std::optional<Variant> Purchase::writtenBefore(Session &db, const Statement &count, const Params &key,
                                               const QString &what)
{
    DataPacket written;
    // A failed count comes back as the optional's value, so the caller returns the failure the
    // same way it returns a prior write's answer.
    if (!db.packet(count, key, written))
        return db.failure();
    // No line or movement carries the deposit number yet, so the caller goes on to write.
    if (written.value(0, "QTLINHAS").toInt() <= 0)
        return std::nullopt;
    // The voucher shows the document number the load was written with, not one drawn again.
    DataPacket document;
    // The newest movement comes first. If this read fails or finds nothing, the freshly drawn
    // document stays in m_document.
    if (db.packet(adqDocumentoCarga, loadLines(), document) && !document.isEmpty())
        m_document = document.value(0, "NRSEQCAIXADOCNF").toString();
    Srv_Kal51000::LogCompraCred(QStringLiteral("%1 %2 ja gravado: nada gravado de novo").arg(what, m_in.NRDEPOSICONS));
    // A retry answers true, as the first write did.
    return Variant(true);
}

// Writes the purchase in one transaction. Every early return leaves without committing, so on any
// failure none of the purchase is committed.
Variant Purchase::write()
{
    ServerCall call;
    TransactionScope transaction(call);
    // The scope could not open a transaction: its failure goes back and nothing is written.
    if (!call.module().InTransaction())
        return call.module().lastFailure();
    Srv_Kal51000::LogCompraCred(QStringLiteral("StartTrans"));
    Session db(call.session());
    const Params consumer{{"P_CDCLIENTE", m_in.CDCLIENTE}, {"P_CDCONSUMIDOR", m_in.CDCONSUMIDOR}};
    double balance = 0;
    // A recharge takes no consumer lock; its retry is found through its cash movements, and one
    // without a deposit number is not checked.
    if (recharge() && !m_in.NRDEPOSICONS.trimmed().isEmpty()) {
        if (const std::optional<Variant> done = writtenBefore(db, adqRecargaGravada, loadLines(), QStringLiteral("Recarga")))
            return *done;
    }
    // For a load, the consumer's row lock comes first, so the retry check, the balance read and
    // the balance write happen while other loads and sales of the consumer wait.
    if (!recharge()) {
        DataPacket locked, stored;
        if (!db.packet(adqTravaConsCompCred, consumer, locked))
            return db.failure();
        // No consumer row: the load is refused instead of being written for an unknown consumer.
        if (locked.isEmpty())
            return Variant::failure(QStringLiteral("Consumidor %1 do cliente %2 não cadastrado.")
                                        .arg(m_in.CDCONSUMIDOR, m_in.CDCLIENTE));
        const Params deposit = consumer + Params{{"P_CDFILIAL", m_in.CDFILIAL}, {"P_CDCAIXA", m_in.CDCAIXA},
                                                 {"P_NRDEPOSICONS", m_in.NRDEPOSICONS}};
        // The check runs under the lock, so two tries of one deposit cannot both find no lines.
        if (const std::optional<Variant> done = writtenBefore(db, adqCargaGravada, deposit, QStringLiteral("Deposito")))
            return *done;
        if (!db.packet(adqSaldoFamCompCred, consumer + Params{{"P_CDFAMILISALD", m_in.CDFAMILISALD}}, stored))
            return db.failure();
        // The running balance starts from the stored family balance, rounded to cents.
        balance = Money::RoundDec(money(stored.value(0, "VRSALDCONFAM")), 2);
    }
    DataPacket paravend;
    if (!db.packet(adqParaVendCompCred, {{"P_CDFILIAL", m_in.CDFILIAL}}, paravend))
        return db.failure();
    // The client of the first PARAVEND row for the branch.
    m_defaultClient = paravend.value(0, "CDCLIENTE").toString();
    Srv_Kal51000::LogCompraCred(QStringLiteral("Executou adqParaVend"));
    // Taken under the lock: stamps and sequences follow the order in which tills write.
    m_stamp = lineStamp();
    QString sequence;
    Srv_Kal51000::LogCompraCred(QStringLiteral("*** Inicio do salvamento no banco ***"));
    // Rows are written in input order; the first failing row stops the purchase with the session's
    // failure.
    for (int row = 0; row < m_in.movements.rows.size(); ++row) {
        if (!writeRow(db, row, balance, sequence))
            return db.failure();
    }
    // The new balance is stored once, after the last row; a load with no rows leaves the stored
    // balance as it was.
    if (!recharge() && !m_in.movements.rows.isEmpty()
        && !storeFamilyBalance(db, m_in.CDCLIENTE, m_in.CDCONSUMIDOR, m_in.CDFAMILISALD, balance))
        return db.failure();
    if (!keepUnfinished(db))
        return db.failure();
    // For online loads the credit lines are captured and marked pending, then the server is probed
    // with an empty set. No answer fails the purchase before the commit, so an unreachable server
    // means the load is not written.
    if (online() && !recharge()) {
        if (!db.packet(adqExtratoConsCred, loadLines(), m_sentLines) || !db.run(acmExpCargaPendente, loadLines()))
            return db.failure();
        if (!m_sentLines.isEmpty()) {
            ClientDataSet empty;
            const StatementAnswer probe = hostServices().ExtratoConsOnline(
                {{}, {}, {}, {}, {}, m_in.CDURLWSEXTCONS, QStringLiteral("CARGA_CRED")}, empty);
            if (!probe.answered)
                return Variant::failure(TrdmVendaCons::msgPadrao().Msg(QStringLiteral("FALHA_CONEXAO_SRV_CRED")));
        }
    }
    // Only from here does the load stand; a failed commit is returned as the answer.
    const Variant committed = transaction.commit();
    if (committed.isFailure())
        return committed;
    Srv_Kal51000::LogCompraCred(QStringLiteral("CommitTrans"));
    return Variant(true);
}

// The load is written; until the online statement server takes its lines they keep their
// pending mark, and the cashier is told so, once, rather than that all went well.
void Purchase::sendLoad()
{
    ClientDataSet lines;
    lines.SetData(m_sentLines);
    const StatementAnswer sent = hostServices().ExtratoConsOnline(
        {{}, {}, {}, {}, {}, m_in.CDURLWSEXTCONS, QStringLiteral("CARGA_CRED")}, lines);
    // Answered: the mark turns to "S" in a call of its own. A failure there is only logged, and
    // the lines stay "P".
    if (sent.answered) {
        const Variant cleared = ServerCall().write(acmExpCargaFeita, loadLines());
        if (cleared.isFailure())
            Srv_Kal51000::LogCompraCred(QStringLiteral("Marca de envio CARGA_CRED nao gravada: ") + cleared.failureText());
        return;
    }
    // No answer: the event is logged and the cashier warned, and the lines keep their "P" mark.
    Srv_Kal51000::LogCompraCred(QStringLiteral("Envio CARGA_CRED sem resposta (a carga esta gravada, envio pendente)"));
    Ravuvozozod::Mensagem(QStringLiteral("Atenção! Não foi possível enviar a carga de crédito ao servidor de extrato. "
                                         "A carga foi gravada e ficou marcada como pendente de envio."),
                          QString(), QString(), QStringLiteral("N"), Ravuvozozod::Error, QString(), QString(), 0);
}

// After the commit the load stands: what follows is reported, never as a failure that would
// make the screen write the load again.
void Purchase::afterCommit()
{
    // Nothing is sent when write() captured no lines, as on a retry.
    if (online() && !m_sentLines.isEmpty())
        sendLoad();
    // Recharges and online loads get no balance refresh or rebuild here.
    if (recharge() || online())
        return;
    // With a central statement base, the host service refreshes the consumer's balance; its
    // failure is only logged.
    if (m_in.IDEXTCONSCENTRAL == QLatin1String("S")) {
        const HostResult refreshed = hostServices().AtuSaldoExtCons({m_in.CDFILIAL, m_in.CDCLIENTE, m_in.CDCONSUMIDOR});
        if (!refreshed.ok)
            Srv_Kal51000::LogCompraCred(QStringLiteral("AtuSaldoExtCons falhou: ") + refreshed.failure);
        return;
    }
    // Otherwise balances are rolled forward from the consumer's earliest statement date. A failure
    // of either step is logged, and the load still stands.
    const Variant first = Srv_Kal51000::getMinDtMovExtCons(m_in.CDCLIENTE, m_in.CDCONSUMIDOR);
    Srv_Kal51000::LogCompraCred(QStringLiteral("Executou o adqMinDtMovExtCons parametros: Cliente ") + m_in.CDCLIENTE
                                + QStringLiteral(" Consumidor ") + m_in.CDCONSUMIDOR);
    const Variant rolled = first.isFailure()
        ? first
        : Srv_Kal51000::EvoluiSaldo(m_in.CDCLIENTE, m_in.CDCONSUMIDOR, m_in.CDFILIAL,
                                    first.packet().value(0, "DTMOVEXTCONS").toDateTime());
    Srv_Kal51000::LogCompraCred(rolled.isFailure() ? QStringLiteral("EvoluiSaldo falhou (a carga esta gravada): ")
                                                         + rolled.failureText()
                                                   : QStringLiteral("Executou a EvoluiSaldo"));
    Srv_Kal51000::LogCompraCred(QStringLiteral("adqMinDtMovExtCons.Close"));
}

// The steps run in order: check, draw numbers, write and commit, then the after-commit work, whose
// outcome never changes the answer.
Variant Purchase::run()
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return Variant::failure(refused);
    Srv_Kal51000::LogCompraCred(QStringLiteral("cdsMovCaixa.Data := P_MOVCAIXA"));
    Variant failure;
    // A failed draw returns the code service's answer before anything is written.
    if (!drawNumbers(&failure))
        return failure;
    const Variant written = write();
    if (written.isFailure())
        return written;
    afterCommit();
    return written;
}

// ---- cancelling a load ------------------------------------------------------------------------

// A load is cancelled by a debit line with its deposit number and no sale (what the load count
// of a period leaves out); its cash movements are marked as a cancelled sale's are.
const Statement adqCargasCaixa{"adqCargasCaixa",
    "SELECT E.NRDEPOSICONS, E.CDCLIENTE, E.CDCONSUMIDOR, C.CDIDCONSUMID, C.NMCONSUMIDOR, E.CDFAMILISALD, "
    "F.NMFAMILISALD, SUM(E.VRMOVEXTCONS) AS VRCARGA, MAX(E.DTMOVEXTCONS) AS DTMOVEXTCONS FROM EXTRATOCONS E "
    "JOIN CONSUMIDOR C ON C.CDCLIENTE = E.CDCLIENTE AND C.CDCONSUMIDOR = E.CDCONSUMIDOR "
    "LEFT JOIN FAMILIASALDO F ON F.CDFAMILISALD = E.CDFAMILISALD "
    "WHERE E.CDFILIAL = :P_CDFILIAL AND E.CDCAIXA = :P_CDCAIXA AND E.DTABERCAIX = :P_DTABERCAIX "
    "AND E.IDTPMOVEXT = 'C' AND E.NRDEPOSICONS IS NOT NULL AND (E.NRSEQVENDA IS NULL OR E.NRSEQVENDA = '') "
    "AND NOT EXISTS (SELECT 1 FROM EXTRATOCONS D WHERE D.CDCLIENTE = E.CDCLIENTE AND D.CDCONSUMIDOR = E.CDCONSUMIDOR "
    "AND D.CDFAMILISALD = E.CDFAMILISALD AND D.NRDEPOSICONS = E.NRDEPOSICONS AND D.IDTPMOVEXT = 'D' "
    "AND (D.NRSEQVENDA IS NULL OR D.NRSEQVENDA = '')) "
    "GROUP BY E.NRDEPOSICONS, E.CDCLIENTE, E.CDCONSUMIDOR, C.CDIDCONSUMID, C.NMCONSUMIDOR, E.CDFAMILISALD, F.NMFAMILISALD "
    "ORDER BY DTMOVEXTCONS DESC, NRDEPOSICONS DESC"};
// Debit lines without a sale for this consumer and deposit; any count above zero means the load
// was cancelled already.
const Statement adqCargaCancelada{"adqCargaCancelada",
    "SELECT COUNT(*) AS QTLINHAS FROM EXTRATOCONS WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR "
    "AND NRDEPOSICONS = :P_NRDEPOSICONS AND IDTPMOVEXT = 'D' AND (NRSEQVENDA IS NULL OR NRSEQVENDA = '')"};
// Used only for the name shown in a refusal.
const Statement adqNomeFamiliaCanc{"adqNomeFamiliaCanc",
    "SELECT NMFAMILISALD FROM FAMILIASALDO WHERE CDFAMILISALD = :P_CDFAMILISALD"};
// Marks every cash movement of the deposit in this till session with "C".
const Statement acmCancMovCaixaCarga{"acmCancMovCaixaCarga",
    "UPDATE MOVCAIXA SET IDTIPOMOVIVE = 'C' WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND DTABERCAIX = :P_DTABERCAIX AND NRDEPOSICONS = :P_NRDEPOSICONS"};
// The cancel's debit lines: the same load key as the credit lines, but type "D" and no sale.
#define CANCEL_LINES_KEY                                                                                    \
    "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND DTABERCAIX = :P_DTABERCAIX "                     \
    "AND NRDEPOSICONS = :P_NRDEPOSICONS AND IDTPMOVEXT = 'D' AND (NRSEQVENDA IS NULL OR NRSEQVENDA = '')"
// Captured inside the cancel's transaction and sent after the commit.
const Statement adqExtratoCancCarga{"adqExtratoCancCarga",
    "SELECT CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, CDTIPORECE, CDFILIAL, CDCAIXA, "
    "DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, IDTPMOVEXT, NRDEPOSICONS, NRSEQMOVCAIXA FROM EXTRATOCONS " CANCEL_LINES_KEY};
// "P" until the statement server answers, then "S", written in a call of its own.
const Statement acmExpCancPendente{"acmExpCancPendente", "UPDATE EXTRATOCONS SET IDEXPEXTCONS = 'P' " CANCEL_LINES_KEY};
const Statement acmExpCancFeita{"acmExpCancFeita", "UPDATE EXTRATOCONS SET IDEXPEXTCONS = 'S' " CANCEL_LINES_KEY};
#undef CANCEL_LINES_KEY

// One cancellation, used once through run(). Client and consumer come from the load's first credit
// line, not from the input. They pass from write() to refusal, debitLines and afterCommit through
// the fields.
class LoadCancel
{
public:
    explicit LoadCancel(const Srv_Kal51000::CreditLoadCancel &in) : m_in(in) {}

    Variant run();

private:
    bool online() const { return m_in.IDEXTCONSONLINE == QLatin1String("S"); }
    // Key of the load's rows in this till session, used for the credit lines, the debit lines, the
    // movement marks and the export marks.
    Params loadKey() const
    {
        return {{"P_CDFILIAL", m_in.CDFILIAL}, {"P_CDCAIXA", m_in.CDCAIXA}, {"P_DTABERCAIX", m_in.DTABERCAIX},
                {"P_NRDEPOSICONS", m_in.NRDEPOSICONS}};
    }
    Variant write();
    std::optional<Variant> refusal(Session &db, const DataPacket &lines);
    bool debitLines(Session &db, const DataPacket &lines);
    QString familyName(Session &db, const QString &family);
    void afterCommit();

    const Srv_Kal51000::CreditLoadCancel &m_in;
    QString m_client;
    QString m_consumer;
    DataPacket m_sentLines;
};

// A failed read or a missing family row gives back the code itself.
QString LoadCancel::familyName(Session &db, const QString &family)
{
    DataPacket name;
    if (!db.packet(adqNomeFamiliaCanc, {{"P_CDFAMILISALD", family}}, name) || name.isEmpty())
        return family;
    return name.value(0, "NMFAMILISALD").toString();
}

// Under the consumer's lock: a load cancelled already, or whose credit was spent, is refused.
std::optional<Variant> LoadCancel::refusal(Session &db, const DataPacket &lines)
{
    const Params consumer{{"P_CDCLIENTE", m_client}, {"P_CDCONSUMIDOR", m_consumer}};
    DataPacket locked, cancelled;
    // The lock comes before the cancelled count, so two cancels of one load cannot both find none.
    if (!db.packet(adqTravaConsCompCred, consumer, locked)
        || !db.packet(adqCargaCancelada, consumer + Params{{"P_NRDEPOSICONS", m_in.NRDEPOSICONS}}, cancelled))
        return db.failure();
    if (cancelled.value(0, "QTLINHAS").toInt() > 0)
        return Variant::failure(QStringLiteral("A carga %1 já foi cancelada.").arg(m_in.NRDEPOSICONS));
    // Credit is summed per family over the load's lines, each line rounded to cents first.
    QMap<QString, double> loaded;
    for (int row = 0; row < lines.rows.size(); ++row)
        loaded[text(lines, row, "CDFAMILISALD")] += Money::RoundDec(money(column(lines, row, "VRMOVEXTCONS")), 2);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        DataPacket stored;
        if (!db.packet(adqSaldoFamCompCred, consumer + Params{{"P_CDFAMILISALD", it.key()}}, stored))
            return db.failure();
        const double balance = Money::RoundDec(money(stored.value(0, "VRSALDCONFAM")), 2);
        // Refused when the stored balance is below the load: a balance of 30.00 and a load of
        // 50.00 give -20.00. A balance equal to the load passes.
        if (Money::RoundDec(balance - it.value(), 2) >= 0)
            continue;
        // The words are made before the answer, so an optimised build sees each temporary whole.
        const QString family = familyName(db, it.key());
        const QString words = QStringLiteral("Cancelamento da carga não permitido: o saldo de %1 (%2) é menor que a "
                                             "carga (%3); o crédito já foi usado.")
                                  .arg(family, PtBr::FormatCurr(balance), PtBr::FormatCurr(it.value()));
        return Variant::failure(words);
    }
    // No objection, so the caller goes on to write the debits.
    return std::nullopt;
}

// A debit line for each credit line of the load, each carrying the balance after it, and the
// families' balances stored.
bool LoadCancel::debitLines(Session &db, const DataPacket &lines)
{
    const Params consumer{{"P_CDCLIENTE", m_client}, {"P_CDCONSUMIDOR", m_consumer}};
    // One stamp for all debit lines of the cancel.
    const QDateTime stamp = lineStamp();
    QMap<QString, double> balances;
    for (int row = 0; row < lines.rows.size(); ++row) {
        const QString family = text(lines, row, "CDFAMILISALD");
        // Each family's balance is read once, at its first line; later lines of that family go on
        // from the running value.
        if (!balances.contains(family)) {
            DataPacket stored;
            if (!db.packet(adqSaldoFamCompCred, consumer + Params{{"P_CDFAMILISALD", family}}, stored))
                return false;
            balances[family] = Money::RoundDec(money(stored.value(0, "VRSALDCONFAM")), 2);
        }
        const double amount = Money::RoundDec(money(column(lines, row, "VRMOVEXTCONS")), 2);
        // A balance of 80.00 and lines of 20.00 and 30.00 give debit lines carrying 60.00, then
        // 30.00.
        balances[family] = Money::RoundDec(balances[family] - amount, 2);
        QString sequence;
        if (!nextStatementSequence(db, m_client, m_consumer, family, stamp, sequence))
            return false;
        Srv_Kal51000::LogCompraCred(QStringLiteral("Cancelamento: debito de %1 na familia %2").arg(PtBr::FloatToStr(amount), family));
        // Each debit copies its credit line's tender type and cash movement number; the
        // description is cut to 30 characters.
        if (!db.run(acmInsExtratoCompCred,
                    {{"CDCLIENTE", m_client}, {"CDCONSUMIDOR", m_consumer}, {"CDFAMILISALD", family},
                     {"DTMOVEXTCONS", stamp}, {"NRSEQMOVEXT", sequence}, {"CDTIPORECE", text(lines, row, "CDTIPORECE")},
                     {"IDTPMOVEXT", QStringLiteral("D")},
                     {"DSOPEEXTCONS", Characters::cut(QStringLiteral("QUB - Canc. Carga Caixa ") + m_in.CDCAIXA, 30)},
                     {"VRMOVEXTCONS", amount}, {"VRSALDCONEXT", balances[family]}, {"CDFILIAL", m_in.CDFILIAL},
                     {"CDCAIXA", m_in.CDCAIXA}, {"NRSEQVENDA", Variant::null()}, {"DTABERCAIX", m_in.DTABERCAIX},
                     {"NRDEPOSICONS", m_in.NRDEPOSICONS}, {"NRSEQMOVCAIXA", text(lines, row, "NRSEQMOVCAIXA")}}))
            return false;
    }
    // Balances are stored after all lines are written, one write per family.
    for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
        if (!storeFamilyBalance(db, m_client, m_consumer, it.key(), it.value()))
            return false;
    }
    return true;
}

Variant LoadCancel::write()
{
    ServerCall call;
    TransactionScope transaction(call);
    if (!call.module().InTransaction())
        return call.module().lastFailure();
    Session db(call.session());
    DataPacket lines;
    // Only credit lines of this till session count: a deposit from another till or session finds
    // none and is refused.
    if (!db.packet(adqExtratoConsCred, loadKey(), lines))
        return db.failure();
    if (lines.isEmpty())
        return Variant::failure(QStringLiteral("A carga %1 não é deste caixa.").arg(m_in.NRDEPOSICONS));
    // All of a load's lines belong to one consumer, so the first row gives client and consumer.
    m_client = text(lines, 0, "CDCLIENTE");
    m_consumer = text(lines, 0, "CDCONSUMIDOR");
    if (const std::optional<Variant> refused = refusal(db, lines))
        return *refused;
    // Debits come first, then the movements are marked; either failure leaves before the commit.
    if (!debitLines(db, lines) || !db.run(acmCancMovCaixaCarga, loadKey()))
        return db.failure();
    // Online: the debit lines are captured and marked pending, then the server is probed. No
    // answer refuses the cancel before the commit.
    if (online()) {
        if (!db.packet(adqExtratoCancCarga, loadKey(), m_sentLines) || !db.run(acmExpCancPendente, loadKey()))
            return db.failure();
        ClientDataSet empty;
        const StatementAnswer probe = hostServices().ExtratoConsOnline(
            {{}, {}, {}, {}, {}, m_in.CDURLWSEXTCONS, QStringLiteral("CARGA_CRED")}, empty);
        if (!probe.answered)
            return Variant::failure(QStringLiteral("Atenção! Não foi possível estabelecer uma conexão com o servidor. "
                                                   "A carga de crédito não será cancelada."));
    }
    const Variant committed = transaction.commit();
    if (committed.isFailure())
        return committed;
    Srv_Kal51000::LogCompraCred(QStringLiteral("CommitTrans"));
    return Variant(true);
}

// The cancellation stands: the statement server is sent its debit lines (left pending, and
// the cashier told, when it does not take them), or the central base refreshes the balances.
void LoadCancel::afterCommit()
{
    if (online()) {
        ClientDataSet lines;
        lines.SetData(m_sentLines);
        const StatementAnswer sent = hostServices().ExtratoConsOnline(
            {{}, {}, {}, {}, {}, m_in.CDURLWSEXTCONS, QStringLiteral("CARGA_CRED")}, lines);
        // The "S" mark is tried only after an answer. A failed mark is logged, and the lines stay
        // "P".
        const Variant cleared = sent.answered ? ServerCall().write(acmExpCancFeita, loadKey()) : Variant();
        if (sent.answered && cleared.isFailure())
            Srv_Kal51000::LogCompraCred(QStringLiteral("Marca de envio do cancelamento nao gravada: ") + cleared.failureText());
        if (!sent.answered) {
            Srv_Kal51000::LogCompraCred(QStringLiteral("Envio do cancelamento sem resposta (gravado, envio pendente)"));
            Ravuvozozod::Mensagem(QStringLiteral("Atenção! Não foi possível enviar o cancelamento da carga ao servidor de "
                                                 "extrato. O cancelamento foi gravado e ficou marcado como pendente de envio."),
                                  QString(), QString(), QStringLiteral("N"), Ravuvozozod::Error, QString(), QString(), 0);
        }
        return;
    }
    // Not online: a central base refreshes the balances; otherwise nothing more is done after the
    // commit.
    if (m_in.IDEXTCONSCENTRAL == QLatin1String("S")) {
        const HostResult refreshed = hostServices().AtuSaldoExtCons({m_in.CDFILIAL, m_client, m_consumer});
        if (!refreshed.ok)
            Srv_Kal51000::LogCompraCred(QStringLiteral("AtuSaldoExtCons falhou: ") + refreshed.failure);
    }
}

// Every lookup of the load is keyed by its deposit number, so a blank one is refused first.
Variant LoadCancel::run()
{
    if (m_in.NRDEPOSICONS.trimmed().isEmpty())
        return Variant::failure(QStringLiteral("setCancelaCompCred: a carga não tem número de depósito"));
    const Variant written = write();
    if (written.isFailure())
        return written;
    afterCommit();
    return written;
}

} // namespace

namespace Srv_Kal51000 {

// NRSEQECFDOCNF receives the document number for the purchase's voucher. The answer is logged when
// it is a failure and returned unchanged.
Variant setGravaCompCred(const CreditPurchaseWrite &purchase, QString &NRSEQECFDOCNF)
{
    LogCompraCred(QStringLiteral("-------- Inicio da setGravaCompCred --------"));
    const Variant answer = Purchase(purchase, NRSEQECFDOCNF).run();
    if (answer.isFailure())
        LogCompraCred(QStringLiteral("Except : Result recebe False - ") + answer.failureText());
    LogCompraCred(QStringLiteral("-------- Finalizando Compra Credito --------"));
    LogCompraCred(QString());
    return answer;
}

// Loads of a till whose pending row has not been deleted by setCargaConcluida.
Variant getCargasPendentes(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return ServerCall().packet(adqCargasPendentes, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}});
}

// The tenders of one load in a till session, in movement order.
Variant getMovCaixaCarga(const QString &CDFILIAL, const QString &CDCAIXA, const QDateTime &DTABERCAIX,
                         const QString &NRDEPOSICONS)
{
    return ServerCall().packet(adqMovCaixaCarga, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA},
                                                  {"P_DTABERCAIX", DTABERCAIX}, {"P_NRDEPOSICONS", NRDEPOSICONS}});
}

// Deletes the load's pending row and writes nothing else.
Variant setCargaConcluida(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRDEPOSICONS)
{
    return ServerCall().write(acmDelCargaPendente,
                              {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}, {"P_NRDEPOSICONS", NRDEPOSICONS}});
}

// A deposit number is the day as yyMMdd followed by a four-digit counter drawn under a name that
// carries the day. A draw of 37 gives the date text followed by 0037, and a draw above 9999 is
// refused because it no longer fits.
Variant getPrxDepositoCons(const QDate &day)
{
    const QString date = day.toString(QStringLiteral("yyMMdd"));
    const auto drawn = TdtmQubProxCodigo().draw(QStringLiteral("DEPOSITOCONS") + date);
    if (!drawn.ok())
        return drawn.answer();
    if (drawn.value() > 9999)
        return Variant::failure(QStringLiteral("Número de depósito esgotado para o dia %1").arg(PtBr::DateToStr(day)));
    return Variant(date + QString::number(drawn.value()).rightJustified(4, QLatin1Char('0')));
}

// Loads of a till session that can still be cancelled, newest first.
Variant getCargasCaixa(const QString &CDFILIAL, const QString &CDCAIXA, const QDateTime &DTABERCAIX)
{
    return ServerCall().packet(adqCargasCaixa, {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}, {"P_DTABERCAIX", DTABERCAIX}});
}

// Cancels one load and logs whether it was refused; the answer is returned unchanged.
Variant setCancelaCompCred(const CreditLoadCancel &load)
{
    LogCompraCred(QStringLiteral("-------- Inicio do cancelamento da carga %1 --------").arg(load.NRDEPOSICONS));
    const Variant answer = LoadCancel(load).run();
    LogCompraCred(answer.isFailure() ? QStringLiteral("Cancelamento recusado: ") + answer.failureText()
                                     : QStringLiteral("Carga cancelada"));
    LogCompraCred(QStringLiteral("-------- Finalizando Cancelamento de Carga --------"));
    return answer;
}

// Appends one timestamped line to a log file per month, named LogCompraCred with month and
// two-digit year, in the site's home folder. The file is opened and closed again on each call.
void LogCompraCred(const QString &text)
{
    static bool reported = false;
    const QDateTime now = Clock::now();
    const QString name = QStringLiteral("LogCompraCred") + now.toString(QStringLiteral("MMyy")) + QStringLiteral(".txt");
    QFile file(QDir(SitePaths::home()).filePath(name));
    // A file that cannot be opened drops the line; the warning is printed only the first time in
    // the process.
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        if (!reported)
            qWarning().noquote() << "LogCompraCred: cannot write" << file.fileName() << file.errorString();
        reported = true;
        return;
    }
    // The stream flushes and the file closes when both leave scope at return.
    QTextStream out(&file);
    out << PtBr::DateToStr(now.date()) << ' ' << now.toString(QStringLiteral("hh:mm:ss")) << " - " << text << '\n';
}

} // namespace Srv_Kal51000
