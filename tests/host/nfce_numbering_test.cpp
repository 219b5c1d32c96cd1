// Every NFC-e number an NFC-e desk draws ends either on a stored sale that issued it or filed
// for voiding (INUTILIZANFCE, "P"), never neither and never both: the real host program on a
// fresh NFC-e site sells once with the save refused, the sale is cancelled on the screen, and
// then sells again with the save let through.
#include "hostprogram.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A plate rung up and settled in cash.
const QStringList platePaidInCash{"wait-form",
                                  "expect lblMensagemCaixa CAIXA LIVRE",
                                  "type 01001",
                                  "key Enter",
                                  "expect lblVrTotal 22,90",
                                  "answer keypad 50",
                                  "click spbReceb"};

// The first sale: its save refused, then given up with F7.
const QStringList refusedSale = platePaidInCash
    + QStringList{"expect lblVrTotal 22,90", "answer yesno S", "key F7", "expect lblMensagemCaixa CAIXA LIVRE", "quit"};

const QStringList savedSale = platePaidInCash + QStringList{"expect lblMensagemCaixa CAIXA LIVRE", "quit"};

QString number(QString text)
{
    text = text.trimmed();
    while (text.size() > 1 && text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

struct Refusal
{
    const char *name;
    const char *authority;    // Dados/Autoridade.txt while the first sale is settled ("" none)
    QStringList refuse;       // statements on the site's base before the first sale
    QStringList allow;        // and after it
    QStringList drawn;        // the NFC-e counter at the end
    QStringList filed;        // the numbers filed for voiding at the end
};

class NfceNumbering : public ::testing::TestWithParam<Refusal>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        site = work.filePath(QStringLiteral("site"));
        ASSERT_TRUE(runHost({"--init-site", site, "--till", "nfce"}, work.path(), output)) << output.toStdString();
    }
    bool play(const QStringList &script)
    {
        const QString path = work.filePath(QStringLiteral("roteiro.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(script.join(QLatin1Char('\n')).toUtf8());
        file.close();
        return runHost({"--site", site, "--script", path}, work.path(), output);
    }
    void authority(const QString &line)
    {
        QFile file(QDir(site).filePath(QStringLiteral("Dados/Autoridade.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(line.toUtf8());
    }
    // Runs the statements, or answers the rows of one query, on the site's base.
    QList<QStringList> base(const QStringList &statements)
    {
        QList<QStringList> rows;
        const QString name = QStringLiteral("numbering-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
            EXPECT_TRUE(db.open());
            for (const QString &statement : statements) {
                QSqlQuery query(db);
                EXPECT_TRUE(query.exec(statement)) << statement.toStdString() << ": "
                                                   << query.lastError().text().toStdString();
                while (query.next()) {
                    QStringList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i).toString();
                    rows << row;
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }
    QStringList numbers(const QString &query)
    {
        QStringList found;
        for (const QStringList &row : base({query}))
            found << number(row.value(0));
        found.sort();
        return found;
    }

    QTemporaryDir work;
    QString site;
    QString output;
};

TEST_P(NfceNumbering, TheRefusedSalesNumberWaitsForVoidingAndTheSavedSalesNumberIsOnItsSaleOnly)
{
    const Refusal &refusal = GetParam();
    authority(QString::fromLatin1(refusal.authority));
    base(refusal.refuse);
    play(refusedSale);
    EXPECT_EQ(numbers("SELECT NRNOTAFISCALCE FROM VENDA WHERE COALESCE(NRACESSONFCE, '') <> ''"), QStringList())
        << output.toStdString();
    authority(QString());
    base(refusal.allow);
    ASSERT_TRUE(play(savedSale)) << output.toStdString();

    EXPECT_EQ(numbers("SELECT NRSEQUENCIAL FROM NOVOCODIGO WHERE CDCONTADOR LIKE 'PRXNFCE%'"), refusal.drawn);
    EXPECT_EQ(numbers("SELECT NRNOTAFISCALCE FROM VENDA WHERE IDSITUVENDA = 'O' AND COALESCE(NRACESSONFCE, '') <> ''"),
              refusal.drawn)
        << output.toStdString();
    EXPECT_EQ(numbers("SELECT NRNOTAFISCALCE FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P'"), refusal.filed)
        << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Nfce, NfceNumbering,
    ::testing::Values(
        Refusal{"TheAuthorityRefusesTheNfce", "NFCE=RECUSA\n", {}, {}, {"2"}, {"1"}},
        Refusal{"TheBaseRefusesARowOfTheSale",
                "",
                {"CREATE TRIGGER teste_recusa_item BEFORE INSERT ON ITEMVENDA BEGIN SELECT RAISE(ABORT, 'item recusado'); END"},
                {"DROP TRIGGER teste_recusa_item"},
                {"2"},
                {"1"}},
        // The base refuses the filing as the number is drawn, the sale's rows and the record of
        // its cancellation too: the filing belongs to the draw, so no number is drawn; the till
        // keeps the record and writes it once the base takes it, and the next sale takes 1.
        Refusal{"TheBaseRefusesTheFilingTheSaleAndItsRecord",
                "",
                {"CREATE TRIGGER teste_recusa_item BEFORE INSERT ON ITEMVENDA BEGIN SELECT RAISE(ABORT, 'item recusado'); END",
                 "CREATE TRIGGER teste_recusa_inutiliza BEFORE INSERT ON INUTILIZANFCE BEGIN "
                 "SELECT RAISE(ABORT, 'inutilização recusada'); END"},
                {"DROP TRIGGER teste_recusa_item", "DROP TRIGGER teste_recusa_inutiliza"},
                {"1"},
                {}}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

} // namespace
