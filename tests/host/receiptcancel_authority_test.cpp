/*
 * Checks that cancelling a receipt, NFC-e or CF-e, obeys the simulated authority's cancellation
 * settings and the 30-minute window, and ignores the issuing settings. Each case clears the ledger
 * and the day's folder, records the document as issued a given number of minutes back, writes the
 * site's authority file, and then asks the host to cancel. The host's answer and the state that
 * documentsOf reports must both match the case's expected outcome. The clearing has to come first
 * so that nothing left by an earlier case is counted.
 */
#include "hostbasefixture.h"

#include <host/documents/receiptcancel.h>
#include <host/partners/authorities.h>
#include <host/partners/documentledger.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>

#include <QDir>
#include <QFile>

// The receipt cancellation (F7) asks the simulated authority and SAT as the save and the
// start-up do: the site's "NFCE_CANCELAMENTO=" / "SAT_CANCELAMENTO=" and the 30 minutes since the
// document's issue decide, not the lines that govern the issuing.

namespace {

// Both keys are 44 characters long, which is the width given to NRACESSONFCE below.
const QString nfceKey = "35240300000000000000650010000003211000003210";
const QString cfeKey = "35240300000000000000590010000000011000000011";

struct F7Case
{
    const char *name;
    const char *authority;    // the site's Dados/Autoridade.txt
    int minutesSinceIssue;
    // This one flag is the expected outcome for both the host's answer and the ledger and folder
    // state.
    bool cancelled;
};

class ReceiptCancelAuthority : public HostBaseTest
{
protected:
    void authority(const char *text)
    {
        // The Dados folder may not exist on a fresh site, so it is created before the file is
        // opened. An empty text leaves an empty file, meaning no setting.
        QDir().mkpath(base().siteFolder() + "/Dados");
        QFile file(base().siteFolder() + "/Dados/Autoridade.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static void issue(const QString &kind, const QString &key, const QString &session, int minutesAgo)
    {
        // The issue moment is now minus 60 × minutesAgo seconds, so 31 gives 1860 seconds, past
        // the window. The NFC-e number "000321" is the one the sale data set carries.
        ASSERT_TRUE(DocumentLedger::issued({true, kind, key, kind == "NFCE" ? "000321" : "000001",
                                            kind == "NFCE" ? "1" : "900000001", session,
                                            kind == "NFCE" ? "AUTORIZADA" : "EMITIDO",
                                            Clock::now().addSecs(-60 * minutesAgo)}));
    }
    // Each case starts from an authority that holds nothing and a day's folder with nothing kept.
    static void forgetDocuments()
    {
        QFile::remove(DocumentLedger::file());
        QDir(Authorities::dayFolder("0001", "001", Clock::now().date())).removeRecursively();
    }
    // The figures of the cancellation: does the authority still hold the document standing, and
    // is a cancellation document kept in the day's folder.
    static std::string documentsOf(const QString &key)
    {
        const QString folder = Authorities::dayFolder("0001", "001", Clock::now().date());
        QStringList kept = QDir(folder).entryList({"*Canc*.xml"}, QDir::Files);
        return QStringLiteral("%1 standing, %2 cancellation document(s)")
            .arg(DocumentLedger::findByKey(key).standing() ? "" : "not")
            .arg(kept.size())
            .toStdString();
    }
};

const F7Case cases[] = {
    {"WithinTheWindowAndNoSetting", "", 10, true},
    {"WhileTheIssuingIsRefused", "NFCE=RECUSA\nSAT=RECUSA\n", 10, true},
    {"PastTheThirtyMinutes", "", 31, false},
    {"RefusedByTheCancellationSetting", "NFCE_CANCELAMENTO=RECUSA\nSAT_CANCELAMENTO=RECUSA\n", 10, false},
    {"UnansweredByTheCancellationSetting", "NFCE_CANCELAMENTO=TEMPO\nSAT_CANCELAMENTO=TEMPO\n", 10, false},
};

std::string expected(bool cancelled)
{
    // The leading space in the second string matches the empty arg used in documentsOf.
    return cancelled ? "not standing, 1 cancellation document(s)" : " standing, 0 cancellation document(s)";
}

TEST_P(ReceiptCancelAuthority, F7OfAnNfceFollowsTheCancellationSettingsAndWindow)
{
    for (const F7Case &c : cases) {
        // All cases run inside one test, so the trace names the case in any failure.
        SCOPED_TRACE(c.name);
        forgetDocuments();
        issue("NFCE", nfceKey, QString(), c.minutesSinceIssue);
        authority(c.authority);
        ClientDataSet sale("cdsVendaCanNFCe");
        sale.FieldDefs().Add("NRNOTAFISCALCE", FieldType::String, 9);
        sale.FieldDefs().Add("NRACESSONFCE", FieldType::String, 44);
        sale.FieldDefs().Add("CDCAIXA", FieldType::String, 3);
        sale.CreateDataSet();
        sale.Append();
        sale.FieldByName("NRNOTAFISCALCE").SetAsString("000321");
        sale.FieldByName("NRACESSONFCE").SetAsString(nfceKey);
        sale.FieldByName("CDCAIXA").SetAsString("001");
        sale.Post();
        NfceCancelRequest request;
        // "0001" and the till "001" are the branch and till that documentsOf searches in the day's
        // folder.
        request.cdFilial = "0001";
        const HostResult result = ReceiptCancelHost::NFCeOnlineCanc(request, sale);
        EXPECT_EQ(result.ok, c.cancelled) << result.failure.toStdString();
        EXPECT_EQ(documentsOf(nfceKey), expected(c.cancelled));
    }
}

TEST_P(ReceiptCancelAuthority, F7OfACfeFollowsTheCancellationSettingsAndWindow)
{
    for (const F7Case &c : cases) {
        SCOPED_TRACE(c.name);
        forgetDocuments();
        issue("CFE", cfeKey, DocumentLedger::satSession("0001", "001", "0000000001"), c.minutesSinceIssue);
        authority(c.authority);
        SatCancelRequest request;
        // The SAT request expects the key with a "CFe" prefix, while the ledger holds it bare.
        request.accessKey = "CFe" + cfeKey;
        const SatAnswer answer = ReceiptCancelHost::CancelarVenda(request);
        EXPECT_EQ(answer.accepted, c.cancelled) << answer.failure.toStdString();
        EXPECT_EQ(documentsOf(cfeKey), expected(c.cancelled));
    }
}

VENDACONS_DATABASE_KINDS(ReceiptCancelAuthority);

} // namespace
