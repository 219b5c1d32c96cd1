/*
 * Builds on SettleTest's till with an open three-line sale and adds the rights, till name, dates
 * and host-routine defaults under which a press of the cancel button can run to its end. SetUp
 * installs a server table whose cancellation, lookup, loyalty, partner and KDS functions answer
 * from this fixture's fields and log their calls into cancelCalls, and TearDown releases that
 * table before the base teardown runs. A test changes those fields or host defaults first, then
 * calls press(), which runs spbCancelaCupomClick, and reads the outcome through host counts,
 * cancelCalls, shown messages and state().
 */
#pragma once

#include "settlefixture.h"

#include <server/srv_salecancel.h>
#include <settlement/receiptcancel_p.h>

#include <QFile>

// A counter till with an open sale of three lines (the settle tests' till) and the receipt
// cancellation's host routines and server functions answered here. Server calls are recorded
// by name in `cancelCalls`; the packets the cancellation lookups answer are set per test.
class ReceiptCancelTest : public SettleTest
{
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        // After a fatal failure in the base SetUp the defaults below are skipped and gtest does
        // not run the test body.
        if (HasFatalFailure())
            return;
        // An open receipt over the base's three rows is exactly what saleOnScreen checks.
        state().flags.boCupomAberto = true;
        state().rights.inCTCANCCUPOM = 12;
        state().editParams().stNMCAIXA = "CAIXA 3";
        state().editParams().dtDTABERCAIX = QDateTime(QDate(2024, 3, 5), QTime(7, 0));
        state().startup.dtMovimentoFiscal = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        // Access is granted and "000000000009" handed back, the value the tests expect as
        // stRetAcesso in records.
        host->setDefault(&Pkg_Hrk00002::VerificaAcesso, AccessAnswer{true, "000000000009"});
        host->setDefault(&Pkg_Hrk00002::SetCupomCancelado, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::setNFCeCancelado, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::LogImpNFiscal, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::DisparaImprimeCancProduto, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::AbreGaveta, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::AtivaProcesso, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::DesativaProcesso, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::NFCeOnlineCanc, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::Imp_Extrato_SAT_Canc, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::GeraArqXmlSat, TextAnswer{true, "<CFeCanc/>", {}});
        // The printer accepts and answers "000777", the number the fiscal-printer tests expect in
        // records, logs and lookups.
        host->setDefault(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{true, {}, "000777"});
        host->setDefault(&Pkg_Hrk00001::CriaDedicado, DedicatedTefAnswer{true, {}, {}, {}, {}, {}});
        // "0000" is the only code satAnswer marks accepted.
        host->setDefault(&Pkg_Hrk00001::CancelarVenda, satAnswer("0000"));
        // The server table is built after the host defaults and kept in cancelServer until
        // TearDown.
        cancelServer = std::make_unique<ScopedTable<ServerSeams>>(cancellationServer());
    }

    void TearDown() override
    {
        // The cancellation table is released first, before the base fixture tears down its own
        // state.
        cancelServer.reset();
        SettleTest::TearDown();
    }

public:
    // The click handler is passed a null sender.
    void press() { settlement().spbCancelaCupomClick(nullptr); }

    // Leaves no open receipt and no items, which sends the press down the fiscal printer's
    // last-coupon route.
    void closeSale()
    {
        state().flags.boCupomAberto = false;
        data().cdsItems.EmptyDataSet();
    }

    // Scripts one keypad answer confirming the given number.
    void typeNumber(const QString &number) { host->script(&Pkg_Hrk00002::TecladoNumerico, KeypadAnswer{true, number}); }

    // Every field is a 60-wide string and each row's values go into the fields in order.
    static DataPacket packet(const QStringList &fields, const QList<QStringList> &rows)
    {
        DataPacket result;
        for (const QString &field : fields)
            result.fields.append(FieldDef{field, FieldType::String, 60});
        for (const QStringList &row : rows) {
            QList<Variant> values;
            for (const QString &value : row)
                values.append(Variant(value));
            result.rows.append(values);
        }
        return result;
    }

    // The cancelled sale as the server answers it.
    static DataPacket cancelledSale(const QString &sequence = "0000000042")
    {
        return packet({"CDFILIAL", "CDCAIXA", "NRSEQVENDA", "NRVENDAREST"}, {{"0001", "003", sequence, ""}});
    }

    // The NFC-e to cancel: its status, the limit of its cancellation and the branch's rule.
    static DataPacket nfceSale(const QString &status, const QString &limit, const QString &external = "N")
    {
        // The two DateTime fields are appended after the five string fields, so their values must
        // be appended to the row in the same order.
        DataPacket sale = packet({"CDFILIAL", "CDCAIXA", "NRSEQVENDA", "IDCANCEXTNFCE", "IDSTATUSNFCE"},
                                 {{"0001", "003", "0000000042", external, status}});
        sale.fields.append(FieldDef{"DTLIMITECANC", FieldType::DateTime, 0});
        sale.fields.append(FieldDef{"DTABERTUR", FieldType::DateTime, 0});
        // An unparsable limit gives an invalid QDateTime, which a test can use for a sale with no
        // limit.
        sale.rows[0].append(Variant(QDateTime::fromString(limit, Qt::ISODate)));
        // The opening time is the till's dtDTABERCAIX set in SetUp.
        sale.rows[0].append(Variant(QDateTime(QDate(2024, 3, 5), QTime(7, 0))));
        return sale;
    }

    static SatAnswer satAnswer(const QString &code)
    {
        SatAnswer answer;
        // A code of "0000" alone marks the answer accepted; the fields below are filled whatever
        // the code.
        answer.accepted = code == QLatin1String("0000");
        answer.answer.setValue("CCCC", code);
        answer.answer.setValue("chaveConsulta", "CFe35240312345678000199590001234560001234567");
        answer.answer.setValue("timeStamp", "20240305143015");
        answer.answer.setValue("valorTotalCFe", "48.90");
        answer.answer.setValue("assinaturaQRCODE", "QR");
        const QString xml = "<CFeCanc><infCFe><ide><nserieSAT>900004019</nserieSAT><nCFe>000123</nCFe></ide></infCFe></CFeCanc>";
        answer.answer.setValue("arqxmlnfce", xml);
        // The Base64 of the XML has a line break inserted after its tenth character, so decoding
        // is fed text broken by a line end.
        answer.answer.setValue("arquivoCFeBase64", QString::fromLatin1(xml.toUtf8().toBase64()).insert(10, "\r\n"));
        return answer;
    }

    ServerSeams cancellationServer()
    {
        // Starting from the current table keeps the answers of every function not replaced here.
        ServerSeams table = ServerSeams::current();
        // Calls are logged as plain text such as "getItemsCancelados 000777" for tests to find
        // with contains.
        auto record = [this](const QString &call) { cancelCalls << call; };
        table.cancellation.getVendaNFisc = [this, record](const Srv_Kal51000::SaleCancelRequest &request) {
            record("getVendaNFisc " + request.number + " " + request.kind);
            // The request is kept for tests to inspect its fields after the press.
            lastCancelRequest = request;
            return Srv_Kal51000::SaleCancelAnswer{vendaNFisc, {}};
        };
        table.cancellation.getVendaCanNFCe = [this, record](const QString &, const QString &, const QString &number,
                                                            const QDateTime &) {
            record("getVendaCanNFCe " + number);
            // A failure in lookupFailure replaces the answer of both sale lookups, this one and
            // getUltVendaSat.
            return lookupFailure.isFailure() ? lookupFailure : Variant(vendaCanNFCe);
        };
        table.cancellation.getObrigaObsCan = [this](const QString &, const QString &) { return Variant(noteRequired); };
        table.cancellation.getIDDTEMISCANC = [this](const QString &) { return Variant(branchRule); };
        table.cancellation.getItemsCancelados = [this](const QString &, const QString &, const QString &number) {
            cancelCalls << "getItemsCancelados " + number;
            return Variant(items);
        };
        table.cancellation.getItemsCanceladosEst = [this](const QString &, const QString &, const QString &) {
            return Variant(parts);
        };
        table.lookupsTills.getImprLoja = [this](const QString &, const QString &, const QString &product) {
            // A product with no entry gets an empty printer packet that still has both columns.
            return Variant(firstPrinters.value(product, packet({"CDPORTAIMPR", "IDMODEIMPRES"}, {})));
        };
        table.lookupsTills.getImprLoja2 = [this](const QString &, const QString &, const QString &product) {
            return Variant(secondPrinters.value(product, packet({"CDPORTAIMPR", "IDMODEIMPRES"}, {})));
        };
        table.lookupsProducts.getProdutoPai = [](const QString &, const QString &, const QString &, const QString &item) {
            // Any item answers one parent, "000900", named "COMBO " plus the item.
            return Variant(packet({"CDPRODUTO", "NMPRODUTO"}, {{"000900", "COMBO " + item}}));
        };
        table.lookupsFiscal.getUltVendaSat = [this, record](const QString &, const QString &, const QString &number) {
            record("getUltVendaSat " + number);
            return lookupFailure.isFailure() ? lookupFailure : Variant(satSale);
        };
        table.lookupsFiscal.getSituVendaSat = [this](const QString &, const QString &, const QString &) {
            return satAlreadyCancelled;
        };
        table.lookupsFiscal.getRetornaTefCappta = [this, record](const QString &, const QString &, const QString &coupon,
                                                                  const QDateTime &) {
            record("getRetornaTefCappta " + coupon);
            // controlNumber is returned as is, empty string and failure included.
            return controlNumber;
        };
        table.loyalty.setApagaBeneficio = [record](const QString &, const QString &, const QString &, const QString &,
                                                   const QString &) {
            record("setApagaBeneficio");
            return Variant(QString());
        };
        table.partners.getDadosGCOM = [record](const QString &, const QString &) {
            record("getDadosGCOM");
            return Variant(DataPacket{});
        };
        // The wallet refund of a sale starts by reading its wallet payments.
        table.partners.getMovCaixaAME = [record](const QString &, const QString &, const QString &sequence,
                                                 const QDateTime &) {
            record("getMovCaixaAME " + sequence);
            return Variant(DataPacket{});
        };
        table.partners.getDadosAme = [](const QString &) { return Variant(DataPacket{}); };
        table.kds.CancelaPedidoKDS = [record](const Variant &, const QString &, const QString &, const QString &key, bool) {
            record("CancelaPedidoKDS " + key);
            return Variant(QString());
        };
        return table;
    }

    // True only while the receipt is open with exactly the three rows it started with.
    bool saleOnScreen() { return state().flags.boCupomAberto && data().cdsItems.RecordCount() == 3; }
    // Host routines whose names start with the prefix, in the host's order.
    QStringList routines(const QString &prefix) const
    {
        QStringList found;
        for (const QString &routine : host->routines())
            if (routine.startsWith(prefix))
                found << routine;
        return found;
    }

    std::unique_ptr<ScopedTable<ServerSeams>> cancelServer;
    QStringList cancelCalls;
    // By default the sale found for cancelling has sequence 0000000042, the KDS key the
    // last-coupon tests expect.
    Variant vendaNFisc = Variant(cancelledSale());
    DataPacket vendaCanNFCe;
    Variant lookupFailure; // a failure: what the lookups of the sale to cancel answer instead
    Srv_Kal51000::SaleCancelRequest lastCancelRequest;
    // "N" leaves the note optional; tests set "S" to require one.
    QString noteRequired = "N";
    QString branchRule = "N";
    DataPacket items;
    DataPacket parts;
    QHash<QString, DataPacket> firstPrinters;
    QHash<QString, DataPacket> secondPrinters;
    // One SAT sale of number "000123" with sequence 0000000042 on till "003".
    DataPacket satSale = packet({"NRNOTAFISCALCE", "NRACESSONFCE", "NRSEQVENDA", "ENDVENDAROUTER", "CDCAIXA"},
                                {{"000123", "35240312345678000199590001234560001234567", "0000000042", "r1", "003"}});
    bool satAlreadyCancelled = false;
    Variant controlNumber = Variant(QString());
};
