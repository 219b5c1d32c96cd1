// The NFC-e authority does not answer (Dados/Autoridade.txt "NFCE=TEMPO"): the sale is saved
// with its NFC-e issued in contingency, and the settlement undoes it. Through the real host on
// the NFC-e desk, paid in cash and by card: the cashier is told once, in words naming only what
// paid; the number the document took is filed to be voided, no sale names it, its XML is set
// aside, a card charge is undone, and the books balance (books.h).
#include "books.h"
#include "hostprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ContingencySale
{
    const char *name;
    const char *payment; // the keypad's answer to the payment screen
    const char *told;    // what the message says of the payment
    const char *notTold;
    const char *cardState; // the card program's last state of the charge; empty: no charge
};

void PrintTo(const ContingencySale &sale, std::ostream *out)
{
    *out << sale.name;
}

class NfceContingency : public ::testing::TestWithParam<ContingencySale>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        site = work.filePath(QStringLiteral("site"));
        ASSERT_TRUE(runHost({"--init-site", site, "--till", "nfce"}, work.path(), output)) << output.toStdString();
    }

    QString write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QStringList filesNamed(const QString &pattern) const
    {
        QStringList found;
        QDirIterator files(QDir(site).filePath(QStringLiteral("Dados/XML_NFCe_Sat")), {pattern}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            found << QFileInfo(files.next()).fileName();
        return found;
    }

    QString lastCardState() const
    {
        QFile ledger(QDir(site).filePath(QStringLiteral("Dados/Cartao/transacoes.txt")));
        QString state;
        if (!ledger.open(QIODevice::ReadOnly))
            return state;
        for (const QByteArray &raw : ledger.readAll().split('\n')) {
            const QList<QByteArray> fields = raw.trimmed().split(';');
            if (fields.size() == 3)
                state = QString::fromUtf8(fields.at(2));
        }
        return state;
    }

    QTemporaryDir work;
    QString site;
    QString output;
};

TEST_P(NfceContingency, TheCashierIsToldWhatPaidAndTheNumberWaitsToBeVoided)
{
    write(QDir(site).filePath(QStringLiteral("Dados/Autoridade.txt")), "NFCE=TEMPO\n");
    const Books::Opening opening = Books::openBooks(site);
    const QString script = write(work.filePath(QStringLiteral("venda.txt")),
                                 QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\n"
                                            "expect lblVrTotal 22,90\nanswer keypad ")
                                     + GetParam().payment
                                     + "\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n");

    ASSERT_TRUE(runHost({"--site", site, "--script", script}, work.path(), output)) << output.toStdString();

    // The fault really happened: the document was issued in contingency.
    ASSERT_TRUE(output.contains(QStringLiteral("NFC-e emitida em contingência"))) << output.toStdString();
    QStringList told;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("mensagem [")))
            told << line;
    ASSERT_EQ(told.size(), 1) << output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromUtf8(GetParam().told))) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(QString::fromUtf8(GetParam().notTold))) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(QStringLiteral("CONTIGENCIA"))) << told.first().toStdString();

    EXPECT_EQ(siteBaseValue(site, QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P'")).toInt(), 1);
    EXPECT_EQ(siteBaseValue(site, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE COALESCE(NRACESSONFCE, '') <> ''")).toInt(), 0);
    EXPECT_TRUE(filesNamed(QStringLiteral("*.xml")).isEmpty()) << filesNamed(QStringLiteral("*")).join(' ').toStdString();
    EXPECT_EQ(filesNamed(QStringLiteral("*-contingencia-nfce.xml.inutilizada")).size(), 1);
    EXPECT_EQ(lastCardState(), QString::fromLatin1(GetParam().cardState));
    const QStringList books = Books::disagreements(opening, site);
    EXPECT_TRUE(books.isEmpty()) << books.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CashAndCard, NfceContingency,
    ::testing::Values(ContingencySale{"Cash", "50,00", "devolva ao cliente o pagamento em dinheiro", "cartão", ""},
                      ContingencySale{"Card", "CARTAO 22,90", "desfeito", "devolva", "DESFEITA"}),
    [](const ::testing::TestParamInfo<ContingencySale> &info) { return std::string(info.param.name); });

} // namespace
