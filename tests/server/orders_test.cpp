/*
 * Tests writing a restaurant tab's order through Srv_Kal51000::getGeraPedido and
 * OrderWriting::writeOrder. The items, parts and options arrive as packets built the way the
 * screen builds them. An order lands in ITCOMANDAVEN, ITCOMANDAEST, OBSITCOMANDAVEN and
 * OBSITCOMANDAEST, and adds to the table's total in REGISTROMESA. Row prices come from a function
 * the host installs: ScriptedPrices installs one that answers per product and records what was
 * asked, and the Orders fixture prices A to D at 10 and opens restaurant sale 500 before each
 * test. The tests cover item numbering, all-or-nothing writing on refusals and failures, reuse of
 * all-you-can-eat items, merging of parts, resends under a key, round trips, and two tills writing
 * at once. PriceAnswers checks how the host's text answer is read.
 */
#include <support/databasefixture.h>
#include <support/fakehost.h>

#include <server/srv_orders.h>
#include <server/srv_orders_write.h>
#include <server/trdmvendacons.h>
#include <sale/scopeguard.h>

#include <outside/qub_movrela_db.h>
#include <outside/qub_proximocodigo.h>

#include <runtime/clock.h>
#include <runtime/datapacket.h>

#include <QHash>
#include <QMutex>

#include <thread>

using Srv_Kal51000::OrderRowPrice;

namespace {

// ---- packets as the screen sends them ------------------------------------------------------

struct Item
{
    // The quantity is text, as the screen sends it, so tests can pass "-1,5" or "dois". The
    // defaults give one unit at 10 with no discount or surcharge, on seat 1 and with no
    // NRSEQPRODPAI.
    Item(const QString &nrSeq, const QString &produto, const QString &quantidade = QStringLiteral("1"),
         double preco = 10, double desconto = 0, double acrescimo = 0, const QString &lugar = QStringLiteral("1"),
         const QString &pai = QString())
        : NRSEQ(nrSeq), CDPRODUTO(produto), QTPRODCOMVEN(quantidade), VRPRECCOMVEN(preco), VRDESCCOMVEN(desconto),
          VRACRCOMVEN(acrescimo), NRLUGARMESA(lugar), NRSEQPRODPAI(pai)
    {
    }

    QString NRSEQ;
    QString CDPRODUTO;
    QString QTPRODCOMVEN = QStringLiteral("1");
    double VRPRECCOMVEN = 10;
    double VRDESCCOMVEN = 0;
    double VRACRCOMVEN = 0;
    QString NRLUGARMESA = QStringLiteral("1");
    QString NRSEQPRODPAI;
};

struct Part
{
    // A part belongs to the item line whose NRSEQ it repeats, as the large-order test checks.
    Part(const QString &nrSeq, const QString &produto, double quantidade = 1, double preco = 0, double desconto = 0,
         double acrescimo = 0, const QString &texto = QString())
        : NRSEQ(nrSeq), CDPRODUTO(produto), QTPRODVEND(quantidade), VRUNVENDAEST(preco), VRDESITVENDAEST(desconto),
          VRACRITVENDAEST(acrescimo), TXPRODCOMVENEST(texto)
    {
    }

    QString NRSEQ;
    QString CDPRODUTO;
    double QTPRODVEND = 1;
    double VRUNVENDAEST = 0;
    double VRDESITVENDAEST = 0;
    double VRACRITVENDAEST = 0;
    QString TXPRODCOMVENEST;
};

// NRSEQ and CDPRODUTO name the item line or part the option is for. The same shape serves for both
// item options and part options.
struct Option
{
    QString NRSEQ;
    QString CDPRODUTO;
    QString CDGRPOCOR;
    QString CDOCORR;
};

// A string field, 20 wide unless the size is given.
FieldDef textField(const char *name, int size = 20)
{
    return {QString::fromLatin1(name), FieldType::String, size, false};
}

FieldDef realField(const char *name)
{
    return {QString::fromLatin1(name), FieldType::Double, 0, false};
}

// Values are appended in the order of the fields above. VRUNITVENDCL repeats the item's price,
// CDLOJA is always 01, NRATRAPROD is empty and DTINIVGCAMPCG is null on every row.
DataPacket itemsPacket(const QList<Item> &rows)
{
    DataPacket p;
    p.fields = {textField("NRSEQ", 3), textField("CDPRODUTO"), textField("QTPRODCOMVEN"), realField("VRPRECCOMVEN"),
                realField("VRDESCCOMVEN"), realField("VRACRCOMVEN"), realField("VRUNITVENDCL"),
                textField("NRLUGARMESA", 2), textField("CDLOJA"), textField("NRSEQPRODPAI", 3),
                textField("NRATRAPROD"), {QStringLiteral("DTINIVGCAMPCG"), FieldType::DateTime, 0, false}};
    for (const Item &i : rows) {
        p.rows.append({i.NRSEQ, i.CDPRODUTO, i.QTPRODCOMVEN, i.VRPRECCOMVEN, i.VRDESCCOMVEN, i.VRACRCOMVEN,
                       i.VRPRECCOMVEN, i.NRLUGARMESA, "01", i.NRSEQPRODPAI, "", Variant::null()});
    }
    return p;
}

// Every part row is sent with NRSEQORIG 1 and NRSEQITEMADD 0.
DataPacket partsPacket(const QList<Part> &rows)
{
    DataPacket p;
    p.fields = {textField("NRSEQ", 3), textField("CDPRODUTO"), realField("QTPRODVEND"), realField("VRUNVENDAEST"),
                realField("VRDESITVENDAEST"), realField("VRACRITVENDAEST"), textField("TXPRODCOMVENEST", 200),
                textField("NRSEQORIG"), {QStringLiteral("NRSEQITEMADD"), FieldType::Integer, 0, false}};
    for (const Part &r : rows) {
        p.rows.append({r.NRSEQ, r.CDPRODUTO, r.QTPRODVEND, r.VRUNVENDAEST, r.VRDESITVENDAEST, r.VRACRITVENDAEST,
                       r.TXPRODCOMVENEST, "1", 0});
    }
    return p;
}

DataPacket optionsPacket(const QList<Option> &rows)
{
    DataPacket p;
    p.fields = {textField("NRSEQ", 3), textField("CDPRODUTO"), textField("CDGRPOCOR"), textField("CDOCORR")};
    for (const Option &o : rows)
        p.rows.append({o.NRSEQ, o.CDPRODUTO, o.CDGRPOCOR, o.CDOCORR});
    return p;
}

// ---- the host's price function, scripted ---------------------------------------------------

// Answers by product; a product it does not know is refused as "PRECNCAD". Thread-safe.
class ScriptedPrices
{
public:
    ScriptedPrices()
    {
        // The function is process-wide and captures `this`, so the object must outlive every order
        // call. The destructor removes the function again. The lock is there because the two-till
        // test prices rows from two threads.
        Srv_Kal51000::setOrderRowPriceFunction([this](const Srv_Kal51000::OrderRowPriceRequest &r) {
            QMutexLocker lock(&m_lock);
            m_products.append(r.CDPRODUTO);
            // A product never set is refused with PRECNCAD, so an unexpected product shows up as a
            // refusal rather than a price.
            return m_answers.value(r.CDPRODUTO, OrderRowPrice::refused(QStringLiteral("PRECNCAD")));
        });
    }
    ~ScriptedPrices() { Srv_Kal51000::setOrderRowPriceFunction({}); }

    void set(const QString &product, const OrderRowPrice &answer)
    {
        QMutexLocker lock(&m_lock);
        m_answers.insert(product, answer);
    }
    // Returns a copy of the products asked, in the order the pricing asked for them.
    QStringList asked() const
    {
        QMutexLocker lock(&m_lock);
        return m_products;
    }

private:
    mutable QMutex m_lock;
    QHash<QString, OrderRowPrice> m_answers;
    QStringList m_products;
};

// One order of branch 1, store 01, restaurant sale 500, tab 7.
struct Order
{
    DataPacket items;
    DataPacket parts;
    DataPacket options;
    // Options of the parts, as opposed to `options`, which belong to the items.
    DataPacket partOptions;
};

Variant send(const Order &order, const QString &NRCOMANDA = QStringLiteral("7"))
{
    // Branch 1, store 01, restaurant sale 500, till 002, vendor 0005; only the tab number can
    // vary.
    return Srv_Kal51000::getGeraPedido("1", "01", "CLI", NRCOMANDA, "500", order.items, order.parts, "CONS", "002",
                                       "0005", "12", order.options, order.partOptions, "M");
}

// The order sent under a till's key, as the screen sends it.
Variant sendUnderKey(const Order &order, const QString &key)
{
    // The same call with a trailing key. A resend under the same key is recognised as the same
    // order, as the lost-commit test checks.
    return Srv_Kal51000::getGeraPedido("1", "01", "CLI", "7", "500", order.items, order.parts, "CONS", "002", "0005",
                                       "12", order.options, order.partOptions, "M", key);
}

class Orders : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The clock reads 20:15 while the table was opened at 19:00, which lets the register test
        // tell the two apart.
        Clock::setNow([] { return QDateTime(QDate(2026, 4, 10), QTime(20, 15)); });
        exec("INSERT INTO VENDAREST (CDFILIAL, CDLOJA, NRVENDAREST, DTHRABERMESA) VALUES ('1', '01', '500', :D)",
             {{"D", QDateTime(QDate(2026, 4, 10), QTime(19, 0))}});
        // `prices` is a member, so its function is already installed when SetUp runs and is
        // removed when the test ends.
        for (const char *product : {"A", "B", "C", "D"})
            prices.set(product, OrderRowPrice::price(10));
    }

    // NRPRODCOMVEN -> CDPRODUTO of the tab's items.
    QList<QStringList> items(const QString &columns = QStringLiteral("NRPRODCOMVEN, CDPRODUTO"))
    {
        QList<QStringList> out;
        // The column list is pasted into the SQL as given. Rows come back in item-number order,
        // each value as text.
        for (const auto &row : rows("SELECT " + columns + " FROM ITCOMANDAVEN ORDER BY NRPRODCOMVEN")) {
            QStringList texts;
            for (const QVariant &v : row)
                texts.append(v.toString());
            out.append(texts);
        }
        return out;
    }
    int count(const QString &table)
    {
        return rows("SELECT COUNT(*) FROM " + table).first().first().toInt();
    }
    double registerTotal()
    {
        const auto found = rows("SELECT VRTOTAL FROM REGISTROMESA WHERE CDFILIAL = '1' AND NRVENDAREST = '500'");
        // Answers -1 when sale 500 has no register row, so a missing register is told apart from a
        // zero total.
        return found.isEmpty() ? -1 : found.first().first().toDouble();
    }
    void makeAllYouCanEat(const char *product)
    {
        // The product row the all-you-can-eat tests rely on; products without it are ordinary
        // items.
        exec("INSERT INTO PRODUTO (CDPRODUTO, IDTIPOCOMPPROD, IDIMPPRODUTO) VALUES (:P, '6', '1')", {{"P", product}});
    }

    ScriptedPrices prices;
};

TEST_P(Orders, ItemsAreWrittenInAscendingScreenLineOrder)
{
    // The lines are sent out of order, as 003, 001, 002.
    const Order order{itemsPacket({{"003", "C"}, {"001", "A"}, {"002", "B"}}), {}, {}, {}};
    EXPECT_EQ(send(order), Variant());
    // Numbers are handed out in ascending screen-line order: 001 (A) gets 000001 and 003 (C) gets
    // 000003.
    EXPECT_EQ(items(), (QList<QStringList>{{"000001", "A"}, {"000002", "B"}, {"000003", "C"}}));
    // Pricing follows the same ascending order.
    EXPECT_EQ(prices.asked(), (QStringList{"A", "B", "C"}));
    // The seat sent as 1 is stored two digits wide. IDSTPRCOMVEN 3 is what an uncontrolled product
    // gets, as the production test shows.
    EXPECT_EQ(items("NRSEQPRODCUP, CDCAIXACOLETOR, CDVENDEDOR, CDSENHAPED, IDSTPRCOMVEN, NRLUGARMESA").first(),
              (QStringList{"1", "002", "0005", "12", "3", "01"}));
    // The next order of the tab takes the numbers after these.
    EXPECT_EQ(send({itemsPacket({{"001", "D"}}), {}, {}, {}}), Variant());
    EXPECT_EQ(items().last(), (QStringList{"000004", "D"}));
}

// An order is written whole or not at all: the screen keeps a refused sale for another try,
// and that try must not find half of the order written already.
TEST_P(Orders, ARefusedRowWritesNothingOfTheOrder)
{
    // An existing register total of 5 must survive the refused order untouched.
    exec("INSERT INTO REGISTROMESA (CDFILIAL, NRVENDAREST, IDSITUACAO, VRTOTAL) VALUES ('1', '500', 'A', 5)");
    prices.set("B", OrderRowPrice::refused("DTCLI"));
    const Order order{itemsPacket({{"001", "A"}, {"002", "B"}, {"003", "C", "1", 10, 0, 0, "1", "002"},
                                   {"004", "D", "1", 10, 0, 0, "1", "001"}}),
                      partsPacket({{"001", "P1"}}), optionsPacket({{"001", "A", "G1", "O1"}}), {}};
    // A refusal answers its code as a plain Variant, not as a failure; compare the failed price
    // function below.
    EXPECT_EQ(send(order), Variant("DTCLI"));
    // The refusal ends the transaction it had opened.
    EXPECT_FALSE(rdmVendaCons().InTransaction());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(count("ITCOMANDAEST"), 0);
    EXPECT_EQ(count("OBSITCOMANDAVEN"), 0);
    EXPECT_DOUBLE_EQ(registerTotal(), 5);
    // Rows after the refused one are not even priced.
    EXPECT_EQ(prices.asked(), (QStringList{"A", "B"}));
}

TEST_P(Orders, AResendAfterARefusalWritesEachRowOnce)
{
    prices.set("C", OrderRowPrice::refused("PRECZERO"));
    const Order order{itemsPacket({{"001", "A"}, {"002", "B"}, {"003", "C"}}), {}, {}, {}};
    // Each try draws three numbers, so the two refused tries use up 000001 to 000006.
    EXPECT_EQ(send(order), Variant("PRECZERO"));
    EXPECT_EQ(send(order), Variant("PRECZERO"));
    prices.set("C", OrderRowPrice::price(10));
    EXPECT_EQ(send(order), Variant());
    // The refused tries consumed their numbers (drawn outside the transaction); nothing else.
    EXPECT_EQ(items(), (QList<QStringList>{{"000007", "A"}, {"000008", "B"}, {"000009", "C"}}));
    // Three rows at 10, counted once: 30.
    EXPECT_DOUBLE_EQ(registerTotal(), 30);
}

TEST_P(Orders, AnAllYouCanEatProductSentAgainForTheSeatReusesItsItem)
{
    makeAllYouCanEat("A");
    ASSERT_EQ(send({itemsPacket({{"001", "A"}}), {}, {}, {}}), Variant());
    // Seat 01 here matches the seat stored as 01 from the 1 sent before, so A is on the same seat
    // and its item is reused.
    const Order again{itemsPacket({{"001", "A", "1", 10, 0, 0, "01"}, {"002", "B"}}), {},
                      optionsPacket({{"001", "A", "G1", "O1"}}), {}};
    ASSERT_EQ(send(again), Variant());
    // The second order drew 000002 and 000003; the reused row still consumed 000002.
    EXPECT_EQ(items(), (QList<QStringList>{{"000001", "A"}, {"000003", "B"}}));
    // The option sent with the reused A lands on the existing item 000001.
    EXPECT_EQ(rows("SELECT NRPRODCOMVEN FROM OBSITCOMANDAVEN").first().first().toString(), "000001");
    EXPECT_DOUBLE_EQ(registerTotal(), 30); // the reused item's value still counts
    // Another seat is another item.
    ASSERT_EQ(send({itemsPacket({{"001", "A", "1", 10, 0, 0, "2"}}), {}, {}, {}}), Variant());
    EXPECT_EQ(count("ITCOMANDAVEN"), 3);
}

// Two rows of the product for the seat (ordered before it was made all-you-can-eat, or by two
// tills at once): the order goes to the lowest, whichever row the base reads last.
TEST_P(Orders, AnAllYouCanEatProductWithTwoRowsForTheSeatReusesTheLowestItem)
{
    // Both orders are written before A is made all-you-can-eat, leaving two rows of A for seat 1.
    ASSERT_EQ(send({itemsPacket({{"001", "A"}}), {}, {}, {}}), Variant());
    ASSERT_EQ(send({itemsPacket({{"001", "A"}}), {}, {}, {}}), Variant());
    makeAllYouCanEat("A");
    // This order writes no new row and only adds an option to one of the existing ones.
    ASSERT_EQ(send({itemsPacket({{"001", "A"}}), {}, optionsPacket({{"001", "A", "G1", "O1"}}), {}}), Variant());
    EXPECT_EQ(items(), (QList<QStringList>{{"000001", "A"}, {"000002", "A"}}));
    // The option goes to the lowest of the two numbers.
    EXPECT_EQ(rows("SELECT NRPRODCOMVEN FROM OBSITCOMANDAVEN").first().first().toString(), "000001");
}

// An order of all-you-can-eat items already on the seat writes no item row; its COMMIT's answer
// lost, it is looked up under its key as any order is, and the table counts it once: the same
// total as the two orders sent with no fault.
TEST_P(Orders, AnOrderOfReusedItemsAloneWhoseCommitAnswerWasLostCountsOnceWhenSentAgain)
{
    makeAllYouCanEat("A");
    const Order plate{itemsPacket({{"001", "A"}}), {}, {}, {}};
    // Two orders of the same reused plate under different keys: the item is written once and the
    // total counts both, 20.
    ASSERT_EQ(sendUnderKey(plate, "chave-1"), Variant());
    ASSERT_EQ(sendUnderKey(plate, "chave-2"), Variant());
    const double noFault = registerTotal();
    ASSERT_DOUBLE_EQ(noFault, 20);

    // Starting over: the items, the register and the recorded keys are removed before the faulty
    // run.
    exec("DELETE FROM ITCOMANDAVEN");
    exec("DELETE FROM REGISTROMESA");
    exec("DELETE FROM CHAVEPEDIDO");
    ASSERT_EQ(sendUnderKey(plate, "chave-3"), Variant());
    int commits = 0;
    // The fault function is consulted at each commit. The first commit reports a lost answer and
    // later ones report nothing.
    Srv_Kal51000::setOrderCommitFault([&] {
        return ++commits == 1 ? QStringLiteral("[DBNETLIB] resposta do COMMIT perdida") : QString();
    });
    // Removes the fault function even when an assertion below ends the test early.
    const OnExit commitsAnswered([] { Srv_Kal51000::setOrderCommitFault({}); });
    const Variant lost = sendUnderKey(plate, "chave-4");
    // The lost answer may be a success or a failure of kind OutcomeUnknown, but no other kind of
    // failure.
    EXPECT_FALSE(lost.isFailure() && lost.failureKind() != FailureKind::OutcomeUnknown) << lost.failureText().toStdString();
    // Enter sends it again under the same key.
    EXPECT_EQ(sendUnderKey(plate, "chave-4"), Variant());
    // The resend was recognised by its key and never reached a second commit.
    EXPECT_EQ(commits, 1);
    // The first commit took effect despite its lost answer: the total equals the two orders sent
    // without a fault.
    EXPECT_DOUBLE_EQ(registerTotal(), noFault);
    EXPECT_EQ(items("CDPRODUTO"), (QList<QStringList>{{"A"}}));
}

TEST_P(Orders, RepeatedPartsAreMergedAndAPartSentAgainAddsToItsRow)
{
    // A is reused on the second send, so that order's part adds to the existing part row instead
    // of a new item's.
    makeAllYouCanEat("A");
    const Order order{itemsPacket({{"001", "A"}}),
                      partsPacket({{"001", "P1", 1, 4.5, 0.1, 0.2, "sem sal"}, {"001", "P2", 1, 3},
                                   {"001", "P1", 2, 9.9, 0.3, 0.4, "+gelo"}}),
                      {}, optionsPacket({{"001", "P1", "G", "1"}, {"001", "P2", "G", "2"}, {"001", "P1", "G", "1"}})};
    ASSERT_EQ(send(order), Variant());
    const QString parts = "SELECT CDPRODUTO, QTPROCOMEST, VRPRECCOMEST, VRDESITCOMEST, VRACRITCOMEST, "
                          "TXPRODCOMVENEST FROM ITCOMANDAEST ORDER BY CDPRODUTO";
    auto found = rows(parts);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0][0].toString(), "P1");
    // 1 + 2 = 3 units of P1.
    EXPECT_DOUBLE_EQ(found[0][1].toDouble(), 3);
    EXPECT_DOUBLE_EQ(found[0][2].toDouble(), 4.5); // the first occurrence's other values
    // The discounts add up, 0.1 + 0.3, and so do the surcharges, 0.2 + 0.4 = 0.6.
    EXPECT_DOUBLE_EQ(found[0][3].toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(found[0][4].toDouble(), 0.6);
    EXPECT_EQ(found[0][5].toString(), "sem sal");
    // P1's repeated option is written once, so there are two option rows: P1's and P2's.
    EXPECT_EQ(count("OBSITCOMANDAEST"), 2);

    ASSERT_EQ(send({itemsPacket({{"001", "A"}}), partsPacket({{"001", "P1", 1, 4.5, 0.5, 7, " extra"}}), {}, {}}),
              Variant());
    found = rows(parts);
    // One more unit: 3 + 1 = 4.
    EXPECT_DOUBLE_EQ(found[0][1].toDouble(), 4);
    // The discount adds again: 0.4 + 0.5 = 0.9.
    EXPECT_DOUBLE_EQ(found[0][3].toDouble(), 0.9);
    EXPECT_DOUBLE_EQ(found[0][4].toDouble(), 0.6); // never the surcharge
    // The new text is appended to the stored one.
    EXPECT_EQ(found[0][5].toString(), "sem sal extra");
}

// An order larger than the packets' quick lookups start at, its options and parts sent in the
// reverse order of their lines: each lands on its own item.
TEST_P(Orders, EachOptionAndPartOfALargeOrderLandsOnItsOwnItem)
{
    QList<Item> lines;
    QList<Part> parts;
    QList<Option> options, partOptions;
    QList<QStringList> expectedOptions, expectedParts;
    // Counting down while prepending puts the lines in ascending order, while the parts and
    // options are appended in descending order. Each part's quantity is its line number, so the
    // quantities check below shows which item each part landed on.
    for (int n = 80; n >= 1; --n) {
        const QString line = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        const QString number = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        lines.prepend({line, "A"});
        parts.append({line, "P", double(n)});
        options.append({line, "A", "G", QString::number(n)});
        partOptions.append({line, "P", "H", QString::number(n)});
        // Line n is written as item n, since numbering follows ascending line order.
        expectedOptions.prepend({number, QString::number(n)});
        expectedParts.prepend({number, QString::number(n)});
    }
    ASSERT_EQ(send({itemsPacket(lines), partsPacket(parts), optionsPacket(options), optionsPacket(partOptions)}),
              Variant());

    QList<QStringList> found;
    for (const auto &row : rows("SELECT NRPRODCOMVEN, CDOCORR FROM OBSITCOMANDAVEN ORDER BY NRPRODCOMVEN"))
        found.append({row.at(0).toString(), row.at(1).toString()});
    EXPECT_EQ(found, expectedOptions);
    found.clear();
    for (const auto &row : rows("SELECT NRPRODCOMVEN, CDOCORR FROM OBSITCOMANDAEST ORDER BY NRPRODCOMVEN"))
        found.append({row.at(0).toString(), row.at(1).toString()});
    EXPECT_EQ(found, expectedParts);
    found.clear();
    for (const auto &row : rows("SELECT NRPRODCOMVEN, QTPROCOMEST FROM ITCOMANDAEST ORDER BY NRPRODCOMVEN"))
        found.append({row.at(0).toString(), QString::number(row.at(1).toDouble())});
    EXPECT_EQ(found, expectedParts);
}

// On a server each request is a round trip: the rows of an order need no answer of each other,
// so each table's go in one statement, and what the rows depend on is read once, however many
// items the order has.
TEST_P(Orders, AnOrderWritesEachTableInOneRequestOnAServer)
{
    // Round trips are only counted against PostgreSQL.
    if (kind() != DatabaseKind::PostgreSql)
        GTEST_SKIP() << "SQLite has no round trips to save";
    QList<Item> lines;
    QList<Part> parts;
    QList<Option> options, partOptions;
    for (int n = 1; n <= 12; ++n) {
        const QString line = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        lines.append({line, n % 2 ? "A" : "B"});
        parts.append({line, "P", 1});
        options.append({line, n % 2 ? "A" : "B", "G", "1"});
        partOptions.append({line, "P", "H", "1"});
    }
    const Order order{itemsPacket(lines), partsPacket(parts), optionsPacket(options), optionsPacket(partOptions)};
    // The first send prepares every statement, so the counted send below sees only executions.
    ASSERT_EQ(send(order), Variant()); // every statement prepared
    QStringList sent;
    // The hook records each statement sent to the server by name.
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    const Variant answer = send(order);
    Qub_movrela::setRoundTripHook({});
    ASSERT_EQ(answer, Variant());
    // Each of the four tables' inserts goes in a single statement, whatever the number of rows.
    for (const char *name : {"adqInsProd", "acmInsObsItComandaVen", "adqInsItComandaEst", "acmInsObsItComandaEst"})
        EXPECT_EQ(sent.count(QString::fromLatin1(name)), 1) << name << ": " << sent.join(", ").toStdString();
    // The whole order, inserts included, stays within 20 round trips.
    EXPECT_LE(sent.size(), 20) << sent.join(", ").toStdString();
    // Two sends of 12 lines each.
    EXPECT_EQ(count("ITCOMANDAVEN"), 24);
    EXPECT_EQ(count("ITCOMANDAEST"), 24);
}

TEST_P(Orders, AnOptionSentTwiceForAnItemIsWrittenOnce)
{
    // Item 001 gets the same option twice.
    const Order order{itemsPacket({{"001", "A"}, {"002", "B"}}), {},
                      optionsPacket({{"001", "A", "G", "1"}, {"001", "A", "G", "1"}, {"002", "B", "G", "1"}}), {}};
    ASSERT_EQ(send(order), Variant());
    // One option row for 001 and one for 002.
    EXPECT_EQ(count("OBSITCOMANDAVEN"), 2);
}

TEST_P(Orders, ANegativeQuantityIsStoredPositiveButCountedNegative)
{
    // The quantity text uses a decimal comma.
    const Order order{itemsPacket({{"001", "A", "3"}, {"002", "B", "-1,5"}}), {}, {}, {}};
    ASSERT_EQ(send(order), Variant());
    // The stored quantity drops the sign.
    EXPECT_EQ(items("QTPRODCOMVEN").last().first().toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(registerTotal(), 15); // 3 x 10 - 1.5 x 10
}

TEST_P(Orders, TheRegisterTotalIsTruncatedOnceWhenWritten)
{
    // Both prices are 1.005. With B's surcharge of 0.004 the exact sum is 2.014.
    prices.set("A", OrderRowPrice::price(1.005));
    prices.set("B", OrderRowPrice::price(1.005));
    const Order order{itemsPacket({{"001", "A", "1", 1.005, 0, 0}, {"002", "B", "1", 1.005, 0, 0.004}}), {}, {}, {}};
    ASSERT_EQ(send(order), Variant());
    // Truncating the sum gives 2.01, while truncating each item (1.00 + 1.00) would give 2.00.
    EXPECT_DOUBLE_EQ(registerTotal(), 2.01); // 2.014, where truncating each item would give 2.00
    const auto reg = rows("SELECT DTHRABERTURA, IDSITUACAO FROM REGISTROMESA");
    EXPECT_EQ(reg[0][1].toString(), "A");
    // The register's opening time comes from VENDAREST's 19:00, not from the clock's 20:15.
    EXPECT_EQ(reg[0][0].toDateTime(), QDateTime(QDate(2026, 4, 10), QTime(19, 0)));
    ASSERT_EQ(send(order), Variant());
    // A second send doubles the total to 4.02.
    EXPECT_DOUBLE_EQ(registerTotal(), 4.02);
}

TEST_P(Orders, AnEmptyOrderOpensTheRegisterAtZeroOrKeepsItsTotal)
{
    // An empty item packet still creates the register, with a total of 0.
    ASSERT_EQ(send({itemsPacket({}), {}, {}, {}}), Variant());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_DOUBLE_EQ(registerTotal(), 0);
    exec("UPDATE REGISTROMESA SET VRTOTAL = 12.5");
    // A packet with no fields at all is also an empty order, and the existing total of 12.5 is
    // kept.
    ASSERT_EQ(send({DataPacket{}, {}, {}, {}}), Variant());
    EXPECT_DOUBLE_EQ(registerTotal(), 12.5);
}

TEST_P(Orders, ProductionIsControlledOnlyForProductsWithASectorInAControllingStore)
{
    // Store 01 controls production, and only A has a sector there.
    exec("INSERT INTO LOJA (CDFILIAL, CDLOJA, IDCONTROPROD) VALUES ('1', '01', 'S')");
    exec("INSERT INTO PRODLOJA (CDFILIAL, CDLOJA, CDPRODUTO, CDSETOR) VALUES ('1', '01', 'A', 'COZ')");
    ASSERT_EQ(send({itemsPacket({{"001", "A"}, {"002", "B"}}), {}, {}, {}}), Variant());
    // A, with a sector, gets 1; B, without one, gets 3.
    EXPECT_EQ(items("IDSTPRCOMVEN"), (QList<QStringList>{{"1"}, {"3"}}));
}

// A failure in the middle of an order leaves nothing of it behind, whatever the step.
struct MidOrderFailure
{
    const char *name;
    const char *dropped;
};

// Each case renames one of these tables away, so the order fails at the step that writes it.
const MidOrderFailure midOrderFailures[] = {
    {"ItemOptions", "OBSITCOMANDAVEN"},
    {"PartOptions", "OBSITCOMANDAEST"},
    {"Register", "REGISTROMESA"},
};

TEST_P(Orders, ADatabaseFailureMidOrderLeavesNoItemPartOrTotal)
{
    for (const MidOrderFailure &failure : midOrderFailures) {
        SCOPED_TRACE(failure.name);
        // The register is recreated each round with a total of 5, and is removed at the end of the
        // round.
        exec("INSERT INTO REGISTROMESA (CDFILIAL, NRVENDAREST, IDSITUACAO, VRTOTAL) VALUES ('1', '500', 'A', 5)");
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO GONE").arg(failure.dropped));
        const Order order{itemsPacket({{"001", "A"}, {"002", "B"}}), partsPacket({{"002", "P1"}}),
                          optionsPacket({{"002", "B", "G", "1"}}), optionsPacket({{"002", "P1", "G", "1"}})};
        const Variant result = send(order);
        EXPECT_TRUE(result.isFailure()) << describe(result).toStdString();
        EXPECT_FALSE(rdmVendaCons().InTransaction());
        // The table is renamed back before counting, because the counts need every table present.
        exec(QStringLiteral("ALTER TABLE GONE RENAME TO %1").arg(failure.dropped));
        EXPECT_EQ(count("ITCOMANDAVEN"), 0);
        EXPECT_EQ(count("ITCOMANDAEST"), 0);
        EXPECT_EQ(count("OBSITCOMANDAVEN"), 0);
        EXPECT_DOUBLE_EQ(registerTotal(), 5);
        exec("DELETE FROM REGISTROMESA");
    }
}

TEST_P(Orders, AFailingPriceFunctionRollsTheWholeOrderBack)
{
    // A failed answer, unlike a refusal, must come back as a failure.
    prices.set("B", OrderRowPrice::failed("FORAHORA"));
    const Variant result = send({itemsPacket({{"001", "A"}, {"002", "B"}, {"003", "C"}}), {}, {}, {}});
    EXPECT_EQ(result, Variant::failure("FORAHORA"));
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    // Not even the register was created.
    EXPECT_EQ(registerTotal(), -1);
}

TEST_P(Orders, WithoutAHostPriceFunctionNothingIsWritten)
{
    // With no price function installed, nothing can be priced.
    Srv_Kal51000::setOrderRowPriceFunction({});
    const Variant result = send({itemsPacket({{"001", "A"}}), {}, {}, {}});
    EXPECT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failureText().contains("ChamaFuncaoRetornaPreco")) << result.failureText().toStdString();
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
}

TEST_P(Orders, RowsArePricedByTheHostsPriceFunction)
{
    // With the scripted function removed, the host's ChamaFuncaoRetornaPreco is called through
    // FakeHost instead.
    Srv_Kal51000::setOrderRowPriceFunction({});
    FakeHost host;
    // The host answers with a price text in decimal-comma form.
    host.setDefault(&Pkg_Hrk00002::ChamaFuncaoRetornaPreco, PriceTextAnswer{"12,50", {}});
    EXPECT_TRUE(send({itemsPacket({{"001", "A"}}), {}, {}, {}}).isEmpty());
    EXPECT_EQ(host.requests(&Pkg_Hrk00002::ChamaFuncaoRetornaPreco).size(), 1);
    EXPECT_EQ(count("ITCOMANDAVEN"), 1);

    host.setDefault(&Pkg_Hrk00002::ChamaFuncaoRetornaPreco, PriceTextAnswer{"PRECNCAD", {}});
    // A host text that is a known refusal code comes back as that refusal.
    EXPECT_EQ(send({itemsPacket({{"002", "B"}}), {}, {}, {}}), Variant(QStringLiteral("PRECNCAD")));
}

TEST_P(Orders, AFailedNumberDrawStopsTheOrderBeforeAnythingIsWritten)
{
    // Without NOVOCODIGO the number draw fails.
    exec("ALTER TABLE NOVOCODIGO RENAME TO GONE");
    const Variant result = send({itemsPacket({{"001", "A"}}), {}, {}, {}});
    exec("ALTER TABLE GONE RENAME TO NOVOCODIGO");
    EXPECT_TRUE(result.isFailure());
    // The draw comes before pricing, so no price was asked.
    EXPECT_TRUE(prices.asked().isEmpty());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
    EXPECT_EQ(registerTotal(), -1);
}

TEST_P(Orders, UnusableInputIsRefusedWithoutWriting)
{
    // Items sent as text instead of a packet are refused.
    const Variant notAPacket = Srv_Kal51000::getGeraPedido("1", "01", "CLI", "7", "500", "texto", {}, "", "002", "",
                                                           "", {}, {}, "M");
    EXPECT_TRUE(notAPacket.isFailure());
    // A quantity that is not a number fails the order.
    EXPECT_TRUE(send({itemsPacket({{"001", "A", "dois"}}), {}, {}, {}}).isFailure());
    EXPECT_EQ(count("ITCOMANDAVEN"), 0);
}

TEST_P(Orders, NextNumberWrappersAnswerNumbersOrAFailure)
{
    // Asking for three numbers answers the first, 1. The next call therefore starts at 4.
    EXPECT_EQ(Srv_Kal51000::PrxItemComanda("1", "7", 3), Variant("1"));
    EXPECT_EQ(Srv_Kal51000::PrxItemComanda("1", "7", 1), Variant("4"));
    EXPECT_EQ(Srv_Kal51000::PrxItComandaVen("1"), Variant("1"));
    // Each call for one number answers the next one: 1, then 2.
    EXPECT_EQ(Srv_Kal51000::PrxPedidoQub("1", 1), Variant("1"));
    EXPECT_EQ(Srv_Kal51000::PrxPedidoQub("1", 2), Variant("2"));
    exec("ALTER TABLE NOVOCODIGO RENAME TO GONE");
    EXPECT_TRUE(Srv_Kal51000::PrxItComandaVen("1").isFailure());
    EXPECT_TRUE(Srv_Kal51000::PrxPedidoQub("1", 1).isFailure());
    exec("ALTER TABLE GONE RENAME TO NOVOCODIGO");
}

// Two tills, each with its own data module and sessions, send orders to one table at once.
TEST_P(Orders, TwoTillsWritingToOneTableAtOnceBothComplete)
{
    constexpr int ordersPerTill = 4;
    constexpr int itemsPerOrder = 6;
    QList<Item> lines;
    for (int i = 1; i <= itemsPerOrder; ++i)
        lines.append({QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? "A" : "B"});
    const DataPacket packet = itemsPacket(lines);
    QStringList failures;
    QMutex failuresLock;
    // Each till has its own data module and writes four orders of six items to the same tab, 7,
    // going straight to OrderWriting::writeOrder.
    auto till = [&](const QString &tab) {
        TrdmVendaCons module;
        const OrderWriting::OrderKeys keys{"1", "01", "CLI", tab, "500", "", "002", "", "", "M"};
        for (int n = 0; n < ordersPerTill; ++n) {
            const Variant result = OrderWriting::writeOrder(module, keys, packet, {}, {}, {});
            // An empty result is success; anything else is recorded under the lock, since both
            // threads write to `failures`.
            if (!result.isEmpty()) {
                QMutexLocker lock(&failuresLock);
                failures.append(describe(result));
            }
        }
        // The till's next-number session ends with its till, not with the test program.
        Qub_proximocodigo::releaseIdleSession();
    };
    // Plain threads: joining one waits until it has wholly ended, its own storage included.
    std::thread first(till, QStringLiteral("7"));
    // Both threads target the same tab, so their numbering and totals contend.
    std::thread second(till, QStringLiteral("7"));
    first.join();
    second.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    // 2 tills × 4 orders × 6 items = 48 rows.
    EXPECT_EQ(count("ITCOMANDAVEN"), 2 * ordersPerTill * itemsPerOrder);
    // All 48 rows have distinct numbers: no number was handed out twice.
    EXPECT_EQ(rows("SELECT COUNT(DISTINCT NRPRODCOMVEN) FROM ITCOMANDAVEN").first().first().toInt(),
              2 * ordersPerTill * itemsPerOrder);
    // 48 items at 10 gives 480, so no update to the total was lost.
    EXPECT_DOUBLE_EQ(registerTotal(), 2 * ordersPerTill * itemsPerOrder * 10.0);
}

VENDACONS_DATABASE_KINDS(Orders);

struct PriceAnswerCase
{
    const char *name;
    const char *answer;
    const char *kind; // "price", "refused" or "failed"
    double value;
};

// Plain parameterised tests that read answers and never touch the database.
class PriceAnswers : public ::testing::TestWithParam<PriceAnswerCase>
{
};

TEST_P(PriceAnswers, TheHostTextAnswerReadsAsPriceRefusalOrFailure)
{
    const PriceAnswerCase &c = GetParam();
    const OrderRowPrice read = OrderRowPrice::fromAnswer(QString::fromUtf8(c.answer));
    // Every answer reads as exactly one of the three kinds.
    const QString kind = read.isPrice() ? "price" : read.isRefused() ? "refused" : "failed";
    EXPECT_EQ(kind, QString::fromLatin1(c.kind));
    if (read.isPrice()) {
        EXPECT_DOUBLE_EQ(read.value(), c.value);
    }
    if (read.isRefused()) {
        // A refusal keeps the host's text as it was sent.
        EXPECT_EQ(read.text(), QString::fromUtf8(c.answer));
    }
}

// Both decimal forms read as prices. Only the exact upper-case codes are refusals, and a code in
// another case, an empty answer or words are failures.
INSTANTIATE_TEST_SUITE_P(Answers, PriceAnswers,
                         ::testing::Values(PriceAnswerCase{"DecimalComma", "12,50", "price", 12.5},
                                           PriceAnswerCase{"DecimalPoint", "12.50", "price", 12.5},
                                           PriceAnswerCase{"NotRegistered", "PRECNCAD", "refused", 0},
                                           PriceAnswerCase{"NoTable", "TABENCAD", "refused", 0},
                                           PriceAnswerCase{"ClientValidity", "DTCLI", "refused", 0},
                                           PriceAnswerCase{"DefaultValidity", "DTPAR", "refused", 0},
                                           PriceAnswerCase{"StoreValidity", "DTLOJ", "refused", 0},
                                           PriceAnswerCase{"Zero", "PRECZERO", "refused", 0},
                                           PriceAnswerCase{"CodeInOtherCase", "preczero", "failed", 0},
                                           PriceAnswerCase{"Empty", "", "failed", 0},
                                           PriceAnswerCase{"Words", "sem preço", "failed", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
