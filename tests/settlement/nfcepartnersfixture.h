/*
 * Builds the fixtures for cancelling the receipt of a sale that is already closed, with the sale's
 * AME wallet and GCOM cashback calls answered by fake partner servers. ClosedSaleTest runs the
 * receipt-cancel setup and then closes the sale. NfcePartners then starts the fake partners, turns
 * on NFC-e and installs server seams that return the sale's wallet payments, each partner's
 * credentials and base URL, and the cashback sale's numbers. Those seams stay in force until
 * TearDown drops them, which it does before the base teardown runs. Tests use the helpers to
 * cancel, to move to between sales, and to count refunds and kept calls.
 */
#pragma once

#include "receiptcancelfixture.h"

#include <consumer/consumersale.h>

#include <host/partners/fakepartners.h>
#include <support/partnerwaits.h>
#include <runtime/sitepaths.h>

#include <QDir>

// The receipt cancellation of a sale no longer on the screen.
class ClosedSaleTest : public ReceiptCancelTest
{
protected:
    void SetUp() override
    {
        ReceiptCancelTest::SetUp();
        // Stop here if the base setup failed fatally, so that closeSale never runs on a half-built
        // fixture.
        if (HasFatalFailure())
            return;
        closeSale();
    }
};

// The wallet and the cashback platform of an NFC-e sale answered by the partners' stand-ins
// over HTTP on 127.0.0.1, each faulting as a test says.
class NfcePartners : public ClosedSaleTest
{
protected:
    void SetUp() override
    {
        ClosedSaleTest::SetUp();
        if (HasFatalFailure())
            return;
        // The fake partners must be listening before the seams below hand out their baseUrl
        // values.
        ASSERT_TRUE(partners.start());
        state().editParams().boSISTEMAQUBNFCE = true;
        vendaCanNFCe = nfceSale("A", "2024-03-05T14:45:00");
        ServerSeams seams = ServerSeams::current();
        // Gives one row per wallet payment: paymentId with sequence "1", then each entry of
        // morePayments with sequence "2". For example, morePayments {"PAG-2"} yields
        // PAG-1/1/CAPT-1 and PAG-2/2/CAPT-PAG-2, and every row gets VRMOVIVEND 12.5.
        seams.partners.getMovCaixaAME = [this](const QString &, const QString &, const QString &, const QDateTime &) {
            QList<QList<QString>> payments{{paymentId, "1", "CAPT-1"}};
            for (const QString &more : morePayments)
                payments.append({more, "2", "CAPT-" + more});
            DataPacket rows = packet({"IDTRANSAME", "NRSEQUMOVI", "IDTRANSAMECAPT"}, payments);
            rows.fields.append(FieldDef{"VRMOVIVEND", FieldType::Double, 0});
            for (QList<Variant> &row : rows.rows)
                row.append(Variant(12.5));
            return Variant(rows);
        };
        seams.partners.getDadosAme = [this](const QString &) {
            return Variant(packet({"DSLOGINAME", "DSSENHAAME", "IDAMBIENTEAME", "DSURLSERVAME"},
                                  {{"ame-prod", "ame-prod-senha", "P", partners.baseUrl(FakePartners::Partner::Ame)}}));
        };
        seams.partners.getDadosGCOM = [this](const QString &, const QString &) {
            return Variant(packet({"IDUTLINTEGCOM", "CDBRANDIDGCOM", "CDURLGCOM", "IDTOKENAPIGCOM"},
                                  {{"S", "B01", partners.baseUrl(FakePartners::Partner::Gcom), "gcom-token-789"}}));
        };
        seams.partners.getVendaGCOM = [](const QString &, const QString &, const QString &) {
            return Variant(packet({"NRINSJURIEST", "NRNOTAFISCALCE", "NRCOMANDAEXT", "NRTELGCOM"},
                                  {{"12345678000199", "45", "X9", "11999"}}));
        };
        partnerServer = std::make_unique<ScopedTable<ServerSeams>>(seams);
    }
    void TearDown() override
    {
        // The seams' lambdas capture this and partners, so they are dropped before the rest of the
        // fixture is torn down.
        partnerServer.reset();
        ClosedSaleTest::TearDown();
    }
    void cancel(const QString &number = "45")
    {
        typeNumber(number);
        press();
    }
    QString lastShown() const { return messages->texts().isEmpty() ? QString() : messages->texts().last(); }
    // Between sales, once the kept partner calls are due again.
    void betweenSales()
    {
        // Five minutes on the clock make the kept calls due again; the pass is then run to its
        // end.
        now = now.addSecs(5 * 60);
        context().consumer().retryPartnerCallsBetweenSales();
        waitForKeptCallsPass(context().consumer());
    }
    int refundsSent(const QString &id)
    {
        int sent = 0;
        for (const auto &request : partners.requests(FakePartners::Partner::Ame))
            sent += request.path == "/refund" && request.body.contains(id.toUtf8()) ? 1 : 0;
        return sent;
    }

    int keptCalls() const
    {
        // Each kept call is one .json file in the pending-partners folder, so the file count is
        // the number of kept calls.
        return int(QDir(SitePaths::resolve("Dados\\PendentesParceiros")).entryList({"*.json"}, QDir::Files).size());
    }

    QString paymentId = "PAG-1";
    QStringList morePayments; // further wallet payments of the sale
    PartnerWaits waits;
    FakePartners partners;
    std::unique_ptr<ScopedTable<ServerSeams>> partnerServer;
};
