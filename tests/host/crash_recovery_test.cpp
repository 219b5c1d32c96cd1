// A host killed (SIGKILL) in the middle of a counter sale, right after its third line is
// registered, on every kind of desk: the next start records the interrupted sale as cancelled,
// with every line, the till's client, opening and movement day, and tells the operator; the
// till is free for the next sale. Played twice in a row. Then the instants that matter: the
// printer holding an item the journal has not got yet, a till whose clock runs ahead, and a
// sale stored just before the till stopped.
#include "hostprogram.h"

#include <runtime/cdsfile.h>
#include <runtime/datapacket.h>
#include <runtime/ptbr.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Desk
{
    const char *name;
    const char *till;
};

void PrintTo(const Desk &desk, std::ostream *out)
{
    *out << desk.name;
}

QString script(const char *name)
{
    return QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/") + QString::fromLatin1(name);
}

struct CancelledSale
{
    QStringList products;
    QDate movementDay;
    QString client;
    QDateTime opening;
    bool operator==(const CancelledSale &) const = default;
};

void PrintTo(const CancelledSale &sale, std::ostream *out)
{
    *out << sale.products.join(QLatin1Char(',')).toStdString() << " "
         << sale.movementDay.toString(Qt::ISODate).toStdString() << " client " << sale.client.toStdString()
         << " opened " << sale.opening.toString(Qt::ISODate).toStdString();
}

QDateTime dateTimeOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return moment.isValid() ? moment : QDateTime::fromString(value.toString(), Qt::ISODate);
}

// A demo site of one desk kind and the host run on it.
class Site
{
public:
    bool init(const char *till)
    {
        path = work.filePath(QStringLiteral("site"));
        return runHost({"--init-site", path, "--till", QString::fromLatin1(till)}, work.path(), output);
    }

    // Runs the host on a sale and kills it once the script stands still with the plates on the
    // receipt: the last line registered, nothing else done after it.
    bool killMidSale() { return killWhen(script("venda-interrompida.txt"), QStringLiteral(": sync ")); }

    // Runs the host on `script` and kills it once its output says `text`.
    bool killWhen(const QString &script, const QString &text)
    {
        return killWhen(script, [&text](const QString &seen) { return seen.contains(text); });
    }

    // Runs the host on `script` and kills it once `reached` holds, given the output so far.
    bool killWhen(const QString &script, const std::function<bool(const QString &)> &reached)
    {
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", path, "--script", script});
        QString seen;
        while (!reached(seen) && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(100);
            seen += QString::fromUtf8(host.readAll());
        }
        const bool killed = reached(seen);
        output += seen;
        host.kill();
        host.waitForFinished();
        return killed;
    }

    // A script of the host's steps, in the test's folder.
    QString scriptOf(const QString &name, const QByteArray &steps)
    {
        const QString file = work.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(steps);
        return file;
    }

    QString tape() const
    {
        QString text;
        const QDir folder(QDir(path).filePath(QStringLiteral("Dados/ImpressoraFiscal")));
        for (const QString &name : folder.entryList({QStringLiteral("fita-*.txt")})) {
            QFile day(folder.filePath(name));
            if (day.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(day.readAll());
        }
        return text;
    }

    QVariant value(const char *sql) const { return siteBaseValue(path, QString::fromLatin1(sql)); }

    bool restart()
    {
        output.clear();
        return runHost({"--site", path, "--script", script("caixa-livre.txt")}, work.path(), output);
    }

    QList<CancelledSale> cancelledSales() const
    {
        QList<CancelledSale> sales;
        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QDir(path).filePath(QStringLiteral("Dados/VendaCons.db")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral(
                "SELECT V.NRSEQVENDA, I.CDPRODUTO, V.DTMOVIMENTO, V.CDCLIENTE, V.DTABERTUR FROM VENDA V "
                "JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA "
                "WHERE V.IDSITUVENDA = 'C' ORDER BY V.NRSEQVENDA, I.NRSEQUITVEND")));
            QString sale;
            while (query.next()) {
                if (query.value(0).toString() != sale) {
                    sale = query.value(0).toString();
                    sales.append({{}, dateTimeOf(query.value(2)).date(), query.value(3).toString().trimmed(),
                                  dateTimeOf(query.value(4))});
                }
                sales.last().products.append(query.value(1).toString());
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return sales;
    }

    // The till's client and opening, as its parameter file holds them.
    QString parameter(const char *name) const
    {
        DataPacket parameters;
        EXPECT_TRUE(CdsFile::load(QDir(path).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters));
        return parameters.value(0, QString::fromLatin1(name)).toString().trimmed();
    }
    QDateTime opening() const
    {
        DataPacket parameters;
        EXPECT_TRUE(CdsFile::load(QDir(path).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters));
        return parameters.value(0, QStringLiteral("DTABERCAIX")).toDateTime();
    }

    QTemporaryDir work;
    QString path;
    QString output;
};

class CrashRecovery : public ::testing::TestWithParam<Desk>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init(GetParam().till)) << site.output.toStdString();
    }
    Site site;
};

// Each line is on the disk once it is registered: the third line, the last before the kill,
// is in the record as well as the first.
TEST_P(CrashRecovery, TheInterruptedSaleIsRecordedCancelledWithItsLastLineAndTheOperatorTold)
{
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(site.killMidSale()) << site.output.toStdString();
        ASSERT_TRUE(site.restart()) << site.output.toStdString();
        EXPECT_TRUE(site.output.contains(QStringLiteral("recuperação: Uma venda foi interrompida"))) << site.output.toStdString();
    }
    const CancelledSale plates{{QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("01004")},
                               QDate::currentDate(), site.parameter("CDCLIENTE"), site.opening()};
    ASSERT_FALSE(plates.client.isEmpty());
    ASSERT_TRUE(plates.opening.isValid());
    ASSERT_NE(plates.opening.time(), QTime(0, 0));
    EXPECT_EQ(site.cancelledSales(), QList<CancelledSale>({plates, plates}));
}

INSTANTIATE_TEST_SUITE_P(EveryDesk, CrashRecovery,
                         ::testing::Values(Desk{"FiscalPrinter", "ecf"}, Desk{"Nfce", "nfce"}, Desk{"Sat", "sat"},
                                           Desk{"NonFiscal", "nf"}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

// The fiscal-printer desk has the printer's own lines when the recovery file cannot be read:
// the record keeps the product's code, not the code printed on the receipt.
TEST(CrashRecoveryFiscalPrinter, AnUnreadableRecoveryFileRecordsTheProductsOwnCode)
{
    Site site;
    ASSERT_TRUE(site.init("ecf")) << site.output.toStdString();
    ASSERT_TRUE(site.killMidSale()) << site.output.toStdString();
    QFile recovery(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds")));
    ASSERT_TRUE(recovery.exists());
    ASSERT_TRUE(recovery.open(QIODevice::WriteOnly | QIODevice::Truncate));
    recovery.write("<DATAPACKET Version=\"2.0\"><METADATA><FIE");
    recovery.close();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QList<CancelledSale> sales = site.cancelledSales();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.first().products,
              QStringList({QStringLiteral("01001"), QStringLiteral("01002"), QStringLiteral("01004")}));
}

// The till stopped the instant the printer took the 30th item, before the sale's journal got
// its line (the printer holds there, told by segura-item.txt, and the host is killed): the
// printer holds 30 items and the journal 29. The next start cancels the receipt, and the sale
// it records cancelled is what the tape cancels, line for line and to the cent.
TEST(CrashRecoveryFiscalPrinter, ALineThePrinterTookBeforeTheJournalIsRecordedAsTheTapeCancelsIt)
{
    Site site;
    ASSERT_TRUE(site.init("ecf")) << site.output.toStdString();
    const QStringList cycle{"01001", "06001", "07003", "01004", "08001"};
    QStringList sold;
    QByteArray steps("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    for (int line = 0; line < 30; ++line) {
        sold << cycle.at(line % cycle.size());
        steps += "type " + sold.last().toLatin1() + "\nkey Enter\n";
    }
    const QString script = site.scriptOf(QStringLiteral("trinta-itens.txt"), steps);
    const QString printer = QDir(site.path).filePath(QStringLiteral("Dados/ImpressoraFiscal"));
    QFile hold(QDir(printer).filePath(QStringLiteral("segura-item.txt")));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.write("30\n");
    hold.close();

    ASSERT_TRUE(site.killWhen(script, QStringLiteral("item 030 registrado; parada"))) << site.output.toStdString();

    // The fault really happened: the printer has the 30th item, the journal stops at the 29th.
    DataPacket journal;
    ASSERT_TRUE(CdsFile::loadJournaled(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds")), &journal));
    EXPECT_EQ(journal.rows.size(), 29);
    QFile state(QDir(printer).filePath(QStringLiteral("estado.txt")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll().count("ITEM="), 30);
    ASSERT_TRUE(hold.remove());

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QList<CancelledSale> sales = site.cancelledSales();
    ASSERT_EQ(sales.size(), 1) << site.output.toStdString();
    EXPECT_EQ(sales.first().products.join(QLatin1Char(',')).toStdString(), sold.join(QLatin1Char(',')).toStdString());
    const QRegularExpression cancelled(QStringLiteral("CUPOM FISCAL CANCELADO  COO: \\d+ +([0-9.]+,\\d\\d)"));
    const QRegularExpressionMatch onTape = cancelled.match(site.tape());
    ASSERT_TRUE(onTape.hasMatch()) << site.tape().toStdString();
    EXPECT_EQ(site.value("SELECT VRTOTVENDA FROM VENDA WHERE IDSITUVENDA = 'C'").toDouble(),
              PtBr::StrToFloat(onTape.captured(1).remove(QLatin1Char('.'))));
    EXPECT_EQ(site.value("SELECT ROUND(SUM(QTPRODCOMVEN * VRPRECCOMVEN), 2) FROM ITEMVENDA").toDouble(),
              PtBr::StrToFloat(onTape.captured(1).remove(QLatin1Char('.'))));
    // The journal's 29 lines are the printer's first 29 items; only the 30th is the printer's own.
    EXPECT_EQ(site.output.count(QStringLiteral("não está no arquivo de recuperação")), 1) << site.output.toStdString();
    EXPECT_TRUE(site.output.contains(QStringLiteral("o item 030 ("))) << site.output.toStdString();
    EXPECT_EQ(site.value("SELECT NMPRODUTO FROM ITEMVENDA WHERE NRSEQUITVEND = '030'").toString(),
              QStringLiteral("Suco de laranja 300 ml"));
    EXPECT_FALSE(site.output.contains(QStringLiteral("não está no cupom"))) << site.output.toStdString();
}

// The desks without a fiscal printer ask the base whether it holds the interrupted sale, never
// the clock: a till whose clock runs ahead (a cash sale stored ten minutes "later" than the
// recovery file of the next one) still records the next, unsaved sale as cancelled; and a sale
// stored just before the till stopped (the card program never takes the charge's confirmation,
// which follows the save) is not recorded a second time.
class CrashRecoveryBySale : public ::testing::TestWithParam<Desk>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init(GetParam().till)) << site.output.toStdString();
    }

    int sales(const char *situation) const
    {
        return siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = '%1'")
                                            .arg(QLatin1String(situation)))
            .toInt();
    }

    Site site;
};

TEST_P(CrashRecoveryBySale, AnUnsavedSaleIsRecordedCancelledWhateverTheClockSays)
{
    const QString script = site.scriptOf(
        QStringLiteral("relogio-adiantado.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclock +600\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
        "answer keypad 22,90\nclick spbReceb\nwait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01002\nkey Enter\n"
        "expect lblVrTotal 24,90\nsync interrompida.marca\n");
    ASSERT_TRUE(site.killWhen(script, QStringLiteral(": sync "))) << site.output.toStdString();
    ASSERT_EQ(sales("O"), 1);

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("recuperação: Uma venda foi interrompida"))) << site.output.toStdString();
    EXPECT_FALSE(site.output.contains(QStringLiteral("foi gravada"))) << site.output.toStdString();
    const QList<CancelledSale> cancelled = site.cancelledSales();
    ASSERT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled.first().products, QStringList({QStringLiteral("01002")}));
    EXPECT_FALSE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
}

TEST_P(CrashRecoveryBySale, ASaleStoredBeforeTheTillStoppedIsNotRecordedAgain)
{
    QFile mode(QDir(site.path).filePath(QStringLiteral("Dados/CartaoChart.txt")));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
    mode.write("NAO_CONFIRMA");
    mode.close();
    const QString script = site.scriptOf(
        QStringLiteral("cartao.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
        "answer keypad CARTAO 22,90\nclick spbReceb\nwait 3000\n");
    QFile request(QDir(site.path).filePath(QStringLiteral("Teftx/tefchart.ini")));
    const auto confirming = [&request](const QString &) {
        const bool open = request.open(QIODevice::ReadOnly);
        const bool asked = open && request.readAll().contains("TIPOTRANSACAO=CONFIRMA");
        if (open)
            request.close();
        return asked;
    };
    ASSERT_TRUE(site.killWhen(script, confirming)) << site.output.toStdString();
    ASSERT_EQ(sales("O"), 1);
    ASSERT_TRUE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("foi gravada antes de o sistema parar; nada a refazer")))
        << site.output.toStdString();
    EXPECT_EQ(sales("O"), 1);
    EXPECT_EQ(sales("C"), 0);
    EXPECT_FALSE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
}

// An NFC-e the authority refused: the settlement recorded the sale cancelled and left it on the
// screen to be settled again, and the till stopped there. The start finds that record and
// makes no second one.
TEST(CrashRecoveryNfce, ASaleTheSettlementRecordedCancelledIsNotRecordedAgain)
{
    Site site;
    ASSERT_TRUE(site.init("nfce")) << site.output.toStdString();
    QFile refusal(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade.txt")));
    ASSERT_TRUE(refusal.open(QIODevice::WriteOnly));
    refusal.write("NFCE=RECUSA\n");
    refusal.close();
    const QString script = site.scriptOf(
        QStringLiteral("recusada.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
        "answer keypad 22,90\nclick spbReceb\nwait 1000\nexpect lblVrTotal 22,90\nsync recusada.marca\n");
    ASSERT_TRUE(site.killWhen(script, QStringLiteral(": sync "))) << site.output.toStdString();
    const auto cancelledRecords = [&site] {
        return siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")).toInt();
    };
    ASSERT_EQ(cancelledRecords(), 1) << site.output.toStdString();
    ASSERT_TRUE(refusal.remove());

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("já está registrada como cancelada"))) << site.output.toStdString();
    EXPECT_EQ(cancelledRecords(), 1);
    EXPECT_FALSE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds"))));
}

INSTANTIATE_TEST_SUITE_P(DesksWithoutPrinter, CrashRecoveryBySale,
                         ::testing::Values(Desk{"Nfce", "nfce"}, Desk{"Sat", "sat"}, Desk{"NonFiscal", "nf"}),
                         [](const ::testing::TestParamInfo<Desk> &info) { return std::string(info.param.name); });

// A desk without a printer to fall back on is told of a damaged journal, and keeps it.
TEST(CrashRecoveryNfce, ADamagedJournalIsReportedAndKeptNotSkipped)
{
    Site site;
    ASSERT_TRUE(site.init("nfce")) << site.output.toStdString();
    ASSERT_TRUE(site.killMidSale()) << site.output.toStdString();
    QFile journal(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds.jnl")));
    ASSERT_TRUE(journal.open(QIODevice::ReadWrite));
    QByteArray bytes = journal.readAll();
    const qsizetype firstRecord = bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1;
    ASSERT_GT(firstRecord, 0);
    bytes[firstRecord + 40] = bytes[firstRecord + 40] == 'x' ? 'y' : 'x';
    journal.seek(0);
    journal.write(bytes);
    journal.close();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(site.output.contains(QStringLiteral("arquivo de recuperação está ilegível"))) << site.output.toStdString();
    EXPECT_TRUE(site.cancelledSales().isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(site.path).filePath(QStringLiteral("cdsVenda.cds.jnl.ilegivel"))));
}

} // namespace
