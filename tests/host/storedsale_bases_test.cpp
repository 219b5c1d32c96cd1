// One sale stored on PostgreSQL is stored as on SQLite, column for column, whichever road wrote
// it: its rows together in one statement, or row by row after the base refused them together.
// A text holding a NUL is refused on either base, in words, with nothing of the sale kept.

#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/site/pricefunction.h>
#include <host/site/salesaving.h>

#include <support/databasefixture.h>

#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>

#include <QDateTime>

#include <algorithm>
#include <memory>

namespace {

const QDateTime Opening(QDate(2024, 3, 5), QTime(6, 0));
const QDateTime Now(QDate(2024, 3, 5), QTime(12, 10));

void define(ClientDataSet &dataset, const QList<FieldDef> &fields)
{
    for (const FieldDef &field : fields)
        dataset.FieldDefs().Add(field.name, field.type, field.size);
    dataset.CreateDataSet();
}

// A cash sale of two items, paid in two ways, with a cancelled line: each table's rows more than
// one, so that they go together in one statement on a server. The optional texts of its rows
// (a coupon, a promotion, a card's control number, a consumer) are not given.
struct Sale
{
    ClientDataSet venda{"cdsVenda"}, movCaixa{"cdsMovCaixa"}, vendaCancelada{"cdsVendaCancelada"},
        familias{"cdsFamiliaSaldo"}, emprestimos{"cdsEmprestimoFam"}, promoComb{"cdsItPromoComb"},
        devolucao{"cdsDevolucao"}, vazio{"cdsVazio"}, obs{"cdsObsItens"}, obsEst{"cdsObsItensEst"},
        cancelados{"cdsItensCancelados"}, fidelidade{"cdsExtConsFid"}, promoComanda{"cdsPromoComanda"};

    explicit Sale(const QString &secondName = QStringLiteral("Refrigerante lata"))
    {
        const FieldType S = FieldType::String, D = FieldType::Double;
        define(venda, {{"CDFILIAL", S, 4}, {"CDLOJA", S, 10}, {"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50},
                       {"QTPRODCOMVEN", D}, {"VRPRECCOMVEN", D}, {"VRDESCCOMVEN", D}, {"NRSEQ", S, 3},
                       {"CDIMPOSTO", S, 2}, {"CDCLIENTE", S, 21}, {"CDOPERADOR", S, 12}});
        define(movCaixa, {{"CDTIPORECE", S, 3}, {"NMTIPORECE", S, 40}, {"IDTIPORECE", S, 2}, {"IDTIPOMOVIVE", S, 1},
                          {"VRMOVIVEND", D}, {"VRTROCO", D}});
        define(vendaCancelada, {{"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50}, {"QTPRODCOMVEN", D}, {"VRPRECCOMVEN", D},
                                {"CDOPERCANC", S, 12}});
        for (ClientDataSet *empty : {&familias, &emprestimos, &promoComb, &devolucao, &vazio, &obs, &obsEst, &cancelados,
                                     &fidelidade, &promoComanda})
            define(*empty, {{"X", S, 1}});
        item("01001", "Prato feito", 1, 22.90, 0, "001");
        item("09002", secondName, 2, 6.50, 0.50, "002");
        payment("001", "Dinheiro", "1", 30.00, 0.60);
        payment("002", "Cartão de crédito", "2", 5.00, 0);
        for (const QString &code : {QStringLiteral("07001"), QStringLiteral("07002")}) {
            vendaCancelada.Append();
            vendaCancelada.FieldByName("CDPRODUTO").SetAsString(code);
            vendaCancelada.FieldByName("NMPRODUTO").SetAsString("Pudim");
            vendaCancelada.FieldByName("QTPRODCOMVEN").SetAsFloat(1);
            vendaCancelada.FieldByName("VRPRECCOMVEN").SetAsFloat(7.5);
            vendaCancelada.Post();
        }
    }

    void item(const QString &code, const QString &name, double quantity, double price, double discount, const QString &seq)
    {
        venda.Append();
        venda.FieldByName("CDFILIAL").SetAsString("0001");
        venda.FieldByName("CDLOJA").SetAsString("01");
        venda.FieldByName("CDPRODUTO").SetAsString(code);
        venda.FieldByName("NMPRODUTO").SetAsString(name);
        venda.FieldByName("QTPRODCOMVEN").SetAsFloat(quantity);
        venda.FieldByName("VRPRECCOMVEN").SetAsFloat(price);
        venda.FieldByName("VRDESCCOMVEN").SetAsFloat(discount);
        venda.FieldByName("NRSEQ").SetAsString(seq);
        venda.FieldByName("CDIMPOSTO").SetAsString("01");
        venda.FieldByName("CDCLIENTE").SetAsString("000001");
        venda.FieldByName("CDOPERADOR").SetAsString("0001");
        venda.Post();
    }

    void payment(const QString &code, const QString &name, const QString &kind, double value, double change)
    {
        movCaixa.Append();
        movCaixa.FieldByName("CDTIPORECE").SetAsString(code);
        movCaixa.FieldByName("NMTIPORECE").SetAsString(name);
        movCaixa.FieldByName("IDTIPORECE").SetAsString(kind);
        movCaixa.FieldByName("IDTIPOMOVIVE").SetAsString("E");
        movCaixa.FieldByName("VRMOVIVEND").SetAsFloat(value);
        movCaixa.FieldByName("VRTROCO").SetAsFloat(change);
        movCaixa.Post();
    }

    ClosingAnswer save()
    {
        ClosingHeader header;
        header.cdCaixa = "001";
        header.dtAberCaix = Opening;
        header.cdEmpresa = "01";
        header.documentNumber = "000321";
        header.cdFilial = "0001";
        header.cdLoja = "01";
        header.stRecebAux9 = "000321";
        header.stRecebAux20 = "E";
        header.sgEstadoFili = "SP";
        ClosingDatasets datasets{venda, movCaixa, vendaCancelada, familias, emprestimos, promoComb, devolucao,
                                 vazio, obs, obsEst, cancelados, fidelidade, promoComanda};
        return SaleSaving::SetConcluiFechamento(header, datasets);
    }
};

// The tables a counter sale writes under its key.
const QStringList SaleTables{"VENDA", "ITEMVENDA", "MOVCAIXA", "ITVENDACAN", "ETAPAVENDA"};

// A stored value as both bases can be compared by: NULL apart from any text, numbers by their
// figure, moments as the text SQLite keeps them as.
QString described(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("''yyyy-MM-dd hh:mm:ss''"));
    default:
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    }
}

// Where the save goes on its way to the base.
enum class Road {
    AtOnce,        // each table's rows together in one statement
    AfterARefusal, // the base refuses rows written together, and the save writes them row by row
};

// A fresh base of `kind` for one sale, the host's session made anew on it.
class OneBase
{
public:
    explicit OneBase(DatabaseKind kind)
    {
        HostSchema::registerTables();
        HostDatabase::reset();
        m_base = std::make_unique<TestBase>(kind);
        m_helper.useConnectionString(m_base->connectionString());
    }
    ~OneBase()
    {
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        m_helper.close();
    }
    bool ok() const { return m_base->ok(); }
    QString error() const { return m_base->error(); }
    bool exec(const QString &sql) { return m_helper.execute(QStringLiteral("test"), sql, {}); }
    QString lastError() const { return m_helper.lastError().databaseText; }

    // Every row the sale `key` left, a line each: its table, then each column's value, the
    // sale's drawn key aside.
    QStringList stored(const QString &key)
    {
        QStringList lines;
        for (const QString &table : SaleTables) {
            Qub_movrela::QueryRows found;
            EXPECT_TRUE(m_helper.execute(QStringLiteral("testRows"),
                                         QStringLiteral("SELECT * FROM %1 WHERE NRSEQVENDA = :P_K").arg(table),
                                         {{QStringLiteral("P_K"), key}}, &found))
                << m_helper.lastError().databaseText.toStdString();
            for (const QList<QVariant> &row : std::as_const(found.rows)) {
                QStringList line{table};
                for (qsizetype c = 0; c < found.columns.size(); ++c) {
                    if (found.columns.at(c) != QLatin1String("NRSEQVENDA"))
                        line << found.columns.at(c) + QLatin1Char('=') + described(row.at(c));
                }
                lines << line.join(QLatin1Char(' '));
            }
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    qint64 count(const QString &table)
    {
        Qub_movrela::QueryRows found;
        EXPECT_TRUE(m_helper.execute(QStringLiteral("testCount"), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {},
                                     &found));
        return found.rows.isEmpty() ? -1 : found.rows.first().first().toLongLong();
    }

private:
    std::unique_ptr<TestBase> m_base;
    Qub_movrela::DbConnection m_helper{QStringLiteral("testHelper")};
};

class StoredSaleOnBothBases : public ::testing::TestWithParam<Road>
{
protected:
    void SetUp() override
    {
        if (!TestBase::postgresConfigured())
            GTEST_SKIP() << "PostgreSQL tests need VENDACONS_TEST_PG (./test starts a cluster with scripts/pg-test-cluster)";
    }
    void TearDown() override
    {
        Qub_movrela::setRoundTripHook({});
        Clock::setNow({});
    }

    // The sale stored on a fresh base of `kind` by `road`.
    QStringList storedOn(DatabaseKind kind, Road road)
    {
        OneBase base(kind);
        EXPECT_TRUE(base.ok()) << base.error().toStdString();
        if (!base.ok())
            return {};
        Clock::setNow([] { return Now; });
        if (road == Road::AfterARefusal) {
            // A rule of the base that takes items one at a time only: the rows written together
            // are refused, each written alone is not.
            EXPECT_TRUE(base.exec(QStringLiteral(
                "CREATE FUNCTION umpor_vez() RETURNS TRIGGER LANGUAGE plpgsql AS $$ BEGIN "
                "IF (SELECT COUNT(*) FROM novos) > 1 THEN RAISE EXCEPTION 'um item por vez'; END IF; "
                "RETURN NULL; END $$")))
                << base.lastError().toStdString();
            EXPECT_TRUE(base.exec(QStringLiteral("CREATE TRIGGER umpor_vez AFTER INSERT ON ITEMVENDA REFERENCING NEW "
                                                 "TABLE AS novos FOR EACH STATEMENT EXECUTE FUNCTION umpor_vez()")))
                << base.lastError().toStdString();
        }
        QStringList sent;
        Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
        Sale sale;
        const ClosingAnswer answer = sale.save();
        Qub_movrela::setRoundTripHook({});
        EXPECT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
        if (kind == DatabaseKind::PostgreSql) {
            // The road really taken: the items together, or (refused so) each on its own.
            const bool alone = sent.contains(QStringLiteral("hostGravaITEMVENDA"));
            EXPECT_EQ(alone, road == Road::AfterARefusal) << sent.join(QStringLiteral(", ")).toStdString();
        }
        return base.stored(answer.savedSaleKey.toString());
    }
};

TEST_P(StoredSaleOnBothBases, ASaleStoredOnPostgresqlEqualsTheSameSaleOnSqliteColumnByColumn)
{
    const QStringList onSqlite = storedOn(DatabaseKind::SQLite, Road::AtOnce);
    const QStringList onPostgres = storedOn(DatabaseKind::PostgreSql, GetParam());
    ASSERT_EQ(onSqlite.size(), 7); // the header, two items, two payments, two cancelled lines
    EXPECT_EQ(onPostgres.join(QLatin1Char('\n')).toStdString(), onSqlite.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Roads, StoredSaleOnBothBases, ::testing::Values(Road::AtOnce, Road::AfterARefusal),
                         [](const ::testing::TestParamInfo<Road> &info) {
                             return info.param == Road::AtOnce ? "SavedAtOnce" : "SavedAfterARefusal";
                         });

// A NUL in a text (from a file, a partner's answer) is no value a base keeps whole: the save is
// refused in words on either base, and nothing of it is stored, never the text cut short.
class SaleWithANul : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        HostDatabase::reset();
        DatabaseTest::SetUp();
        Clock::setNow([] { return Now; });
    }
    void TearDown() override
    {
        Clock::setNow({});
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        DatabaseTest::TearDown();
    }
};

TEST_P(SaleWithANul, ASaleWhoseItemNameHoldsANulIsRefusedInWordsWithNothingStored)
{
    Sale sale(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
    const ClosingAnswer answer = sale.save();
    EXPECT_NE(answer.failure.indexOf(QStringLiteral("caractere nulo")), -1) << answer.failure.toStdString();
    EXPECT_NE(answer.failure.indexOf(QStringLiteral("o item 2 da venda")), -1) << answer.failure.toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ITEMVENDA").first().first().toLongLong(), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").first().first().toLongLong(), 0);
}

VENDACONS_DATABASE_KINDS(SaleWithANul);

// A back office's upgrade widens columns on the shared server while the till runs: a price's
// (read by the typed code) and a payment type's (read inside the save's transaction, for a
// payment row that does not name its kind). The next code is priced and its sale saved, with no
// restart of the till.
class WidenedWhileTheTillRuns : public SaleWithANul
{
};

TEST_P(WidenedWhileTheTillRuns, TheNextTypedCodeIsPricedAndItsSaleSaved)
{
    if (kind() != DatabaseKind::PostgreSql)
        GTEST_SKIP() << "SQLite prepares a statement again by itself when its table changed";
    exec("INSERT INTO PARAVEND (CDFILIAL, CDTABEPREC) VALUES ('0001', '001')");
    exec("INSERT INTO TABEVEND (CDTABEPREC, NMTABEPREC, DTINIVIGTABE) VALUES ('001', 'Tabela', '2024-01-01 00:00:00')");
    exec("INSERT INTO ITEMPRECO (CDTABEPREC, CDPRODUTO, DTINIVALPREC, VRPRECITEM, IDPRECVARIA) VALUES "
         "('001', '01001', '2024-01-01 00:00:00', 22.90, 'N')");
    exec("INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE) VALUES ('001', 'Dinheiro', '1'), "
         "('002', 'Cartão de crédito', '2')");
    const auto typedCode = [] { return PriceFunction::quote({"0001", "000001", "01001", "01", QString(), "1210"}, Now); };
    const auto savedSale = [] {
        Sale sale;
        // The payments name no kind: the save reads it from the payment types.
        for (sale.movCaixa.First(); !sale.movCaixa.Eof(); sale.movCaixa.Next()) {
            sale.movCaixa.Edit();
            sale.movCaixa.FieldByName("IDTIPORECE").SetAsString(QString());
            sale.movCaixa.Post();
        }
        return sale.save();
    };
    ASSERT_TRUE(typedCode().ok());
    ASSERT_EQ(savedSale().failure, QString());
    exec("ALTER TABLE ITEMPRECO ALTER COLUMN VRPRECITEM TYPE NUMERIC(17,2)");
    const PriceFunction::Quote priced = typedCode();
    ASSERT_TRUE(priced.ok()) << priced.refusal.toStdString();
    EXPECT_DOUBLE_EQ(priced.vrPreco, 22.90);
    EXPECT_EQ(savedSale().failure, QString());
    // The upgrade goes on with the next table while the cashier takes the next payment: the
    // save's transaction meets the change.
    exec("ALTER TABLE TIPORECE ALTER COLUMN IDTIPORECE TYPE VARCHAR(4)");
    EXPECT_EQ(savedSale().failure, QString());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").first().first().toLongLong(), 3);
}

VENDACONS_DATABASE_KINDS(WidenedWhileTheTillRuns);

} // namespace
