// Two tills sell to badge 1001 at once, on one PostgreSQL base: the other till's sale is posted
// and held at the consumer's lock while the real host settles the service's plate, which its own
// checks let through (the other sale is not saved yet). The host's save waits at the lock, then
// finds a limit passed and refuses the sale in the entry's words, saying what became of it;
// nothing of it is posted. On personal credit the meal family's daily value, on the payroll debit
// the extra balance of the consumer's type or the points another sale spent; on every desk kind.
// And a personal-credit sale the shared base refused once is saved by the next Receber.

#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>

#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/srv_consumers_posting.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>
#include <support/lockwaits.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

const QString Client = QStringLiteral("000002");
const QString Consumer = QStringLiteral("000101");

// The other till's sale of badge 1001: on the meal family, or on the payroll debit.
ConsumerPosting otherSale(double credit, double debit)
{
    ConsumerPosting sale;
    sale.CDFILIAL = DemoSite::CDFILIAL;
    sale.CDLOJA = DemoSite::CDLOJA;
    sale.CDCAIXA = QStringLiteral("009");
    sale.NRSEQVENDA = QStringLiteral("OUTROCAIXA");
    sale.CDCLIENTE = Client;
    sale.CDCONSUMIDOR = Consumer;
    sale.CDOPERADOR = DemoSite::CDOPERADOR;
    sale.CDTIPORECE = QStringLiteral("009");
    if (credit > 0) {
        sale.families.fields = {{"CDFAMILISALD", FieldType::String, 10}, {"VRSALDCONFAM", FieldType::Double}};
        sale.families.rows.append({Variant(QStringLiteral("REF")), Variant(credit)});
    }
    sale.debit = debit;
    return sale;
}

// What the other till's save writes inside its open transaction; answers as the server layer does.
using OtherSave = std::function<Variant(Qub_movrela::DbConnection &)>;

OtherSave posting(const ConsumerPosting &sale)
{
    return [sale](Qub_movrela::DbConnection &till) { return Srv_Kal51000::setLancaConsumo(till, sale); };
}

// The other till's sale of badge 1001 spends `spent` of the consumer's campaign points, checked
// and booked under the consumer's lock as a sale's save does.
OtherSave pointsSpent(qlonglong spent)
{
    return [spent](Qub_movrela::DbConnection &till) {
        const Variant left = Srv_Kal51000::checkPointsLeft(
            till, PointsSpending{Client, Consumer, QStringLiteral("PTS1"), spent, Clock::now().date()});
        if (left.isFailure())
            return left;
        if (!till.execute(QStringLiteral("outroCaixaPontos"),
                          QStringLiteral("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS, "
                                         "CDFILIAL, CDCAIXA, NRSEQVENDA) VALUES (:P_CDCLIENTE, :P_CDCONSUMIDOR, 'PTS1', "
                                         ":P_PONTOS, :P_CDFILIAL, '009', 'OUTROCAIXA')"),
                          {{QStringLiteral("P_CDCLIENTE"), Client},
                           {QStringLiteral("P_CDCONSUMIDOR"), Consumer},
                           {QStringLiteral("P_PONTOS"), -static_cast<double>(spent)},
                           {QStringLiteral("P_CDFILIAL"), DemoSite::CDFILIAL}}))
            return Variant::failure(till.lastError().databaseText);
        return Variant();
    };
}

// The other till's save: its sale posted in a transaction that stays open until a session of the
// base waits on the lock it holds (or until told to stop), then committed.
class OtherTill
{
public:
    OtherTill(const QString &connection, const OtherSave &save)
    {
        std::promise<Variant> posted;
        m_posted = posted.get_future();
        m_thread = std::thread([this, connection, save, posted = std::move(posted)]() mutable {
            run(connection, save, posted);
        });
    }
    ~OtherTill()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The posting's answer, once the sale is posted and the lock held.
    Variant posted() { return m_posted.get(); }
    // Stops waiting for a waiter; true when one waited and the sale was committed after it.
    bool finish()
    {
        m_stop = true;
        m_thread.join();
        return m_waited && m_committed;
    }

private:
    void run(const QString &connection, const OtherSave &save, std::promise<Variant> &posted)
    {
        Qub_movrela::DbConnection till(QStringLiteral("outroCaixa"));
        till.useConnectionString(connection);
        if (!till.begin()) {
            posted.set_value(Variant::failure(till.lastError().databaseText));
            return;
        }
        posted.set_value(save(till));
        while (!m_waited && !m_stop)
            m_waited = someoneWaitsOn(till);
        m_committed = till.commit();
    }

    std::thread m_thread;
    std::future<Variant> m_posted;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waited{false};
    std::atomic<bool> m_committed{false};
};

struct DeskCase
{
    const char *name;
    DemoSite::Till till;
    const char *desk;
    // What became of the sale, in the message the cashier reads: on the fiscal printer the coupon
    // is cancelled (the consumer's voucher follows the save, so none was printed after it).
    const char *creditSale;
    const char *debitSale;
};

[[maybe_unused]] void PrintTo(const DeskCase &desk, std::ostream *out)
{
    *out << desk.name;
}

const char *const saleStays = "Nada foi lançado no saldo do consumidor e a venda continua na tela";

const DeskCase desks[] = {
    {"Nfce", DemoSite::Till::Nfce, "001", saleStays, saleStays},
    {"FiscalPrinter", DemoSite::Till::FiscalPrinter, "002",
     "Nada foi lançado no saldo do consumidor; o cupom será cancelado e a venda deverá ser realizada novamente",
     "Nada foi lançado no saldo do consumidor; o cupom será cancelado e a venda deverá ser realizada novamente"},
    {"Sat", DemoSite::Till::Sat, "003", saleStays, saleStays},
    {"NonFiscal", DemoSite::Till::NonFiscal, "004", saleStays, saleStays},
};

class ConsumerTwoTills : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        DatabaseTest::SetUp();
    }
    void TearDown() override
    {
        qunsetenv("VENDACONS_DB");
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        DatabaseTest::TearDown();
    }

    QString writeSite(const DeskCase &desk)
    {
        qputenv("VENDACONS_DB", base().connectionString().toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa") + QLatin1String(desk.desk));
        const DemoSite::Report written = DemoSite::write(site, Clock::now(), desk.till, freePartnersPort(), desk.desk);
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    // The consumer's meal spending on personal credit, and own payroll debit, as the sales left them.
    double spent(const char *sql)
    {
        return rows(QString::fromLatin1(sql), {{"C", Client}, {"K", Consumer}}).first().first().toDouble();
    }
    double mealsSpent()
    {
        return spent("SELECT COALESCE(SUM(VRMOVEXTCONS), 0) FROM EXTRATOCONS WHERE CDCLIENTE = :C AND CDCONSUMIDOR = :K "
                     "AND CDFAMILISALD = 'REF' AND IDTPMOVEXT = 'V'");
    }
    double debitSpent()
    {
        return spent("SELECT COALESCE(SUM(VRMOVCLI), 0) FROM MOVICLIE WHERE CDCLIENTE = :C AND CDCONSUMIDOR = :K "
                     "AND IDTIPMOCVLI = 'D' AND NRSEQVENDA IS NOT NULL");
    }
    qint64 salesSaved() { return rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").first().first().toLongLong(); }
    // What the company paid of the consumer's sales today, as the movements hold it.
    double subsidyBooked()
    {
        return rows("SELECT COALESCE(SUM(VRMOVCLI), 0) FROM MOVICLIE WHERE CDCLIENTE = :C AND COALESCE(CDCONSUMIDOR, '') = '' "
                    "AND NRSEQVENDA IS NOT NULL",
                    {{"C", Client}})
            .first()
            .first()
            .toDouble();
    }

    // On each desk: `prepare` readies the site, the other till holds `other` at the lock from the
    // script's mark 0 on, and the host plays `steps` (the badge, the road's key, the settlement);
    // answers the host's output.
    void onEveryDesk(const std::function<void(const QString &site)> &prepare, const OtherSave &other,
                     const QStringList &steps, const std::function<void(const DeskCase &, const QString &)> &check)
    {
        const QString marks = m_work.filePath(QStringLiteral("marcas"));
        QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer badge 1001", "key Alt+P",
                           "wait 500"};
        script << steps.first() << "wait 500" << "expect lblMensagemCaixa CUPOM ABERTO"
               << QStringLiteral("sync %1/0").arg(marks) << steps.mid(1) << "click spbReceb" << "wait 1500" << "quit";
        for (const DeskCase &desk : desks) {
            SCOPED_TRACE(desk.name);
            const QString site = writeSite(desk);
            prepare(site);
            const qint64 salesBefore = salesSaved();
            std::unique_ptr<OtherTill> holder;
            QString output;
            const bool played = ProxiedTill::play(m_work.path(), site, script, marks, [&](int) {
                holder = std::make_unique<OtherTill>(base().connectionString(), other);
                const Variant posted = holder->posted();
                EXPECT_FALSE(posted.isFailure()) << posted.failureText().toStdString();
            }, output);
            ASSERT_TRUE(holder);
            EXPECT_TRUE(holder->finish()) << "the host's save never waited at the consumer's lock\n"
                                          << output.toStdString();
            ASSERT_TRUE(played) << output.toStdString();
            check(desk, output);
            EXPECT_EQ(salesSaved(), salesBefore);
        }
    }

    QTemporaryDir m_work;
};

// The plate (20,61 of meals) after the other till's 40,00: the family's daily value is 60,00.
TEST_P(ConsumerTwoTills, PersonalCreditPassingTheFamilysDailyValueIsRefusedAtTheSave)
{
    const auto prepare = [this](const QString &) {
        exec("DELETE FROM EXTRATOCONS WHERE CDCONSUMIDOR = :K AND IDTPMOVEXT <> 'C'", {{"K", Consumer}});
        exec("UPDATE SALDOCONS SET VRSALDCONFAM = 180 WHERE CDCONSUMIDOR = :K AND CDFAMILISALD = 'REF'", {{"K", Consumer}});
        ASSERT_EQ(rows("SELECT VRCONSDIAFAM FROM FAMSALDOFILI WHERE CDFAMILISALD = 'REF'").first().first().toDouble(), 60.0);
    };
    onEveryDesk(prepare, posting(otherSale(40, 0)), {"key Alt+R", "answer yesno S"}, [this](const DeskCase &desk, const QString &output) {
        EXPECT_TRUE(output.contains(QString::fromUtf8(desk.creditSale))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("Não pode ser excedido o consumo diário da família")))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("REF - REFEIÇÃO que é de R$ 60,00. Já foram gastos R$ 40,00")))
            << output.toStdString();
        EXPECT_EQ(mealsSpent(), 40.0);
    });
}

// The till holds the payroll debit to the basic and extra balances of the consumer's type and
// checks the sale against them when it is settled; the extra one holds 40,00 in the period, the
// other till's debit takes 30,00 of it and the plate (20,61, no subsidy) would pass it.
TEST_P(ConsumerTwoTills, PayrollDebitPassingTheExtraBalanceIsRefusedAtTheSave)
{
    const auto prepare = [this](const QString &site) {
        const QString parameters = QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS"));
        ASSERT_TRUE(editFile(parameters, QString(), QString(), QStringLiteral("IDSALDEXTDEBCON"), QStringLiteral("S")));
        ASSERT_TRUE(editFile(parameters, QString(), QString(), QStringLiteral("IDPERCOMVENCPDC"), QStringLiteral("S")));
        exec("DELETE FROM MOVICLIE WHERE CDCONSUMIDOR = :K AND NRSEQVENDA IS NOT NULL", {{"K", Consumer}});
        exec("DELETE FROM MOVICLIE WHERE COALESCE(CDCONSUMIDOR, '') = ''");
        // The debit owed from before counts in no payroll period of these days.
        exec("UPDATE MOVICLIE SET DTMOVIMCLIE = '2000-01-01 00:00:00' WHERE CDCONSUMIDOR = :K", {{"K", Consumer}});
        exec("UPDATE CONSUMIDOR SET VRSUBSBASICO = 0, VRMAXDEBCONS = 500 WHERE CDCONSUMIDOR = :K", {{"K", Consumer}});
        exec("UPDATE TIPOCONSFILI SET VRSALDOBASICO = NULL, VRSALDOEXTRA = 40 WHERE CDTIPOCONS = '01'");
    };
    onEveryDesk(prepare, posting(otherSale(0, 30)), {"key Alt+V"}, [this](const DeskCase &desk, const QString &output) {
        EXPECT_TRUE(output.contains(QString::fromUtf8(desk.debitSale))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("O consumidor não possui saldo básico ou extra suficiente")))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("Saldo Extra: R$ 10,00."))) << output.toStdString();
        EXPECT_EQ(debitSpent(), 30.0);
    });
}

const QString debitVoucher = QStringLiteral("COMPROVANTE DE VENDA DÉBITO CONSUMIDOR");

// Badge 1001's day without subsidy and without the debit of earlier days: the other till's
// debit of 30,00 and the plate (20,61) pass the consumer's maximum of 50,00 together. The
// refused sale leaves no voucher for the consumer to sign.
TEST_P(ConsumerTwoTills, ARefusedPayrollDebitPrintsNoVoucher)
{
    QString site;
    const auto prepare = [this, &site](const QString &written) {
        site = written;
        exec("DELETE FROM MOVICLIE WHERE CDCONSUMIDOR = :K AND NRSEQVENDA IS NOT NULL", {{"K", Consumer}});
        exec("UPDATE MOVICLIE SET DTMOVIMCLIE = '2000-01-01 00:00:00' WHERE CDCONSUMIDOR = :K", {{"K", Consumer}});
        exec("UPDATE CONSUMIDOR SET VRSUBSBASICO = 0, VRMAXDEBCONS = 50 WHERE CDCONSUMIDOR = :K", {{"K", Consumer}});
    };
    onEveryDesk(prepare, posting(otherSale(0, 30)), {"key Alt+V"}, [&](const DeskCase &desk, const QString &output) {
        EXPECT_TRUE(output.contains(QString::fromUtf8(desk.debitSale))) << output.toStdString();
        EXPECT_FALSE(printedPapers(site).contains(debitVoucher)) << printedPapers(site).toStdString();
        EXPECT_EQ(debitSpent(), 30.0);
    });
}

// The consumer's basic subsidy is 30,00 a day and the service's plate (20,61) is subsidised: the
// other till's sale takes the day's 30,00 while the host settles the plate, whose split still
// saw it whole. The save finds the day's subsidy granted and refuses the sale: the company pays
// 30,00 that day, once, and no voucher says otherwise.
TEST_P(ConsumerTwoTills, TheDaysSubsidyIsGrantedOnceWhenTwoTillsSellAtOnce)
{
    QString site;
    const auto prepare = [this, &site](const QString &written) {
        site = written;
        exec("DELETE FROM MOVICLIE WHERE NRSEQVENDA IS NOT NULL");
        exec("UPDATE CONSUMIDOR SET VRSUBSBASICO = 30, VRMAXDEBCONS = 500 WHERE CDCONSUMIDOR = :K", {{"K", Consumer}});
    };
    ConsumerPosting other = otherSale(0, 30);
    other.companyShare = 30;
    onEveryDesk(prepare, posting(other), {"key Alt+V"}, [&](const DeskCase &desk, const QString &output) {
        EXPECT_TRUE(output.contains(QString::fromUtf8(desk.debitSale))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("O subsídio do dia do consumidor 000101 já foi concedido em outra "
                                                   "venda: restam R$ 0,00, e esta venda daria R$ 20,61.")))
            << output.toStdString();
        EXPECT_EQ(subsidyBooked(), 30.0);
        EXPECT_FALSE(printedPapers(site).contains(debitVoucher)) << printedPapers(site).toStdString();
    });
}

// Badge 1001 holds 250 points of a campaign whose 100 points give 5,00: the other till's sale
// spends 200 of them while the host settles the plate on the payroll debit with 10,00 off for
// the same 200. The host's save waits at the consumer's lock, finds 50 points left and refuses
// the sale in words, the sale kept on the screen: at most the 250 points are spent.
TEST_P(ConsumerTwoTills, PointsAreSpentOnceWhenTwoTillsSpendThemAtOnce)
{
    const auto prepare = [this](const QString &) {
        exec("DELETE FROM CAMPANHA WHERE CDCAMPANHA = 'PTS1'");
        exec("INSERT INTO CAMPANHA (CDCAMPANHA, NMCAMPANHA, IDCAMPANHA, VRPONTOGERADESC, VRDESCVENDA) "
             "VALUES ('PTS1', 'Pontos por desconto', 'E', 100, 5)");
        exec("DELETE FROM MOVPONTOCONS WHERE CDCONSUMIDOR = :K", {{"K", Consumer}});
        exec("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS) VALUES (:C, :K, 'PTS1', 250)",
             {{"C", Client}, {"K", Consumer}});
    };
    onEveryDesk(prepare, pointsSpent(200), {"key Alt+V", "answer yesno S"}, [this](const DeskCase &desk, const QString &output) {
        EXPECT_TRUE(output.contains(QString::fromUtf8(desk.debitSale))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("Os pontos da campanha PTS1 do consumidor 000101 já foram usados em "
                                                   "outra venda: restam 50 pontos, e esta venda usaria 200.")))
            << output.toStdString();
        EXPECT_EQ(spent("SELECT COALESCE(SUM(VRSALDOCONS), 0) FROM MOVPONTOCONS WHERE CDCLIENTE = :C "
                        "AND CDCONSUMIDOR = :K"),
                  50.0);
    });
}

// One till on the shared base, as the refused-save table plays the roads on SQLite: the base
// refuses the first personal-credit sale's row once (a sequence counts the tries, whatever the
// transaction), and the sale stays on the screen with its buttons: the next Receber saves it, the
// plate's 20,61 spent once, or F7 cancels it with nothing spent; on the desks that keep a refused
// sale on the screen (F7 cancels an open sale where no fiscal document was issued for it).
struct RefusedCreditEnd
{
    const char *name;
    QStringList steps;
    QList<DeskCase> desks; // each a desk of its own on the shared base
    int salesAdded;
    double mealsSpent;
};

TEST_P(ConsumerTwoTills, APersonalCreditSaleTheBaseRefusedOnceIsSavedByTheNextReceberOrCancelledByF7)
{
    exec("CREATE SEQUENCE recusa_teste_vez");
    exec("CREATE FUNCTION recusa_teste() RETURNS trigger LANGUAGE plpgsql AS "
         "'BEGIN IF nextval(''recusa_teste_vez'') = 1 THEN RAISE EXCEPTION ''recusa de teste''; END IF; "
         "RETURN NEW; END'");
    exec("CREATE TRIGGER recusa_teste BEFORE INSERT ON VENDA FOR EACH ROW WHEN (NEW.IDSITUVENDA = 'O') "
         "EXECUTE FUNCTION recusa_teste()");
    const QStringList sale{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer badge 1001", "key Alt+P",
                           "wait 500", "key Alt+R", "wait 500", "expect lblMensagemCaixa CUPOM ABERTO",
                           "answer yesno S", "click spbReceb", "wait 1500", "expect lblMensagemCaixa CUPOM ABERTO"};
    const QStringList free{"expect lblMensagemCaixa CAIXA LIVRE", "quit"};
    const RefusedCreditEnd ends[] = {
        {"Receber", {"answer yesno S", "click spbReceb", "wait 1500"}, {desks[0], desks[2], desks[3]}, 1, 20.61},
        {"F7", {"answer yesno S", "key F7", "wait 1000"},
         {{"Nfce", DemoSite::Till::Nfce, "005", "", ""}, {"NonFiscal", DemoSite::Till::NonFiscal, "006", "", ""}}, 0,
         0.0},
    };
    for (const RefusedCreditEnd &end : ends) {
        for (const DeskCase &desk : end.desks) {
            SCOPED_TRACE(std::string(end.name) + " on " + desk.name);
            const QString site = writeSite(desk);
            exec("DELETE FROM EXTRATOCONS WHERE CDCONSUMIDOR = :K AND IDTPMOVEXT <> 'C'", {{"K", Consumer}});
            exec("UPDATE SALDOCONS SET VRSALDCONFAM = 180 WHERE CDCONSUMIDOR = :K AND CDFAMILISALD = 'REF'",
                 {{"K", Consumer}});
            exec("ALTER SEQUENCE recusa_teste_vez RESTART");
            const qint64 salesBefore = salesSaved();
            QString output;
            const bool played = ProxiedTill::play(m_work.path(), site, sale + end.steps + free,
                                                  m_work.filePath(QStringLiteral("marcas")), [](int) {}, output);
            EXPECT_TRUE(played) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("recusa de teste"))) << output.toStdString();
            EXPECT_EQ(salesSaved(), salesBefore + end.salesAdded);
            EXPECT_DOUBLE_EQ(mealsSpent(), end.mealsSpent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PostgreSql, ConsumerTwoTills, ::testing::Values(DatabaseKind::PostgreSql), databaseKindName);

} // namespace
