// Reads made in one round trip and kept for the press answer each function exactly as its own
// statement does, and the function then asks the base nothing; only a base across the network
// is read so.
#include "lookups_cases_test.h"

#include <outside/pressreads.h>
#include <server/srv_lookups_products.h>
#include <server/srv_lookups_tills.h>
#include <server/srv_loyalty.h>
#include <server/srv_tabs.h>

using namespace LookupsTest;
using namespace Srv_Kal51000;

namespace {

// A packet's fields (name and type) and rows, or the plain value.
QString renderWhole(const Variant &value)
{
    if (!value.isPacket())
        return render(value) + QStringLiteral(" (kind ") + QString::number(int(value.kind())) + QLatin1Char(')');
    QStringList fields;
    for (const FieldDef &field : value.packet().fields)
        fields.append(field.name + QLatin1Char(':') + QString::number(int(field.type)) + QLatin1Char(':')
                      + QString::number(field.size));
    return fields.join(QLatin1Char(',')) + QStringLiteral(" = ") + render(value);
}

struct AtOnceCase
{
    std::string name;
    QStringList arrange;
    std::function<void()> readAtOnce;
    std::function<QString()> call; // the functions whose answers were read at once
    QString expected;              // their answers with the rows arranged
};

void PrintTo(const AtOnceCase &c, std::ostream *out)
{
    *out << c.name;
}

const QStringList codes{
    // "555" is a shortcut of product 300 and another product's bar code.
    "INSERT INTO ITMENUCONFTE (CDFILIAL, NRCONFTELA, CDATAPRODITM, CDIDENTBUTON, IDTPBUTTON) "
    "VALUES ('01', 'C1', '555', '300', '1')",
    "INSERT INTO CDBARRAPROD (CDBARRAPROD, CDPRODUTO) VALUES ('555', '200')",
    "INSERT INTO CDBARRAPROD (CDBARRAPROD, CDPRODUTO) VALUES ('12345', '200')",
    "INSERT INTO ITMENUCONFTE (CDFILIAL, NRCONFTELA, CDATAPRODITM, CDIDENTBUTON, IDTPBUTTON) "
    "VALUES ('01', 'C1', '77', '600', '1')",
    // A button of another kind is no shortcut.
    "INSERT INTO ITMENUCONFTE (CDFILIAL, NRCONFTELA, CDATAPRODITM, CDIDENTBUTON, IDTPBUTTON) "
    "VALUES ('01', 'C1', '12345', 'DIN', '5')",
};

std::function<void()> code(const QString &typed)
{
    return [typed] { preReadCode("01", "C1", typed); };
}

std::function<QString()> codeAnswers(const QString &typed)
{
    return [typed] {
        return QStringLiteral("shortcut ") + renderWhole(getCodigoAtalho("01", "C1", typed)) + QStringLiteral(", bar code ")
               + renderWhole(getCodigoBarra(typed));
    };
}

const QStringList product{
    "INSERT INTO PRODUTO (CDPRODUTO, NMPRODUTO, CDCLASFISC, IDSOLLOCIMP) VALUES ('P1', 'Suco', '21069090', 'S')",
    "INSERT INTO PRODUTO (CDPRODUTO, NMPRODUTO) VALUES ('P2', 'Bolo')",
    "INSERT INTO CAMPCOMPGANHE (CDCAMPCOMPGANHE, DSCAMPCOMPGANHE, QTCOMPGANHE) VALUES ('CG2', 'Compre 2', 2)",
    "INSERT INTO CAMPCOMPGANHE (CDCAMPCOMPGANHE, DSCAMPCOMPGANHE, QTCOMPGANHE) VALUES ('CG1', 'Compre 3', 3)",
    "INSERT INTO VGCAMPCOMPGANHE (CDCAMPCOMPGANHE, DTINIVGCAMPCG, DTFIMVGCAMPCG, IDDIASEMANA) VALUES "
    "('CG2', '2026-03-01 00:00:00', '2026-03-31 00:00:00', 'NNNSNNN')",
    "INSERT INTO VGCAMPCOMPGANHE (CDCAMPCOMPGANHE, DTINIVGCAMPCG, DTFIMVGCAMPCG, IDDIASEMANA) VALUES "
    "('CG1', '2026-02-01 00:00:00', '2026-03-10 00:00:00', 'SSSSSSS')",
    "INSERT INTO VGCAMPCOMPGANHE (CDCAMPCOMPGANHE, DTINIVGCAMPCG, DTFIMVGCAMPCG, IDDIASEMANA) VALUES "
    "('CG1', '2026-01-01 00:00:00', '2026-03-31 00:00:00', 'NNNNNNN')",
    "INSERT INTO PRCAMPCOMPGANHE (CDCAMPCOMPGANHE, CDPRODUTO) VALUES ('CG1', 'P1')",
    "INSERT INTO PRCAMPCOMPGANHE (CDCAMPCOMPGANHE, CDPRODUTO) VALUES ('CG2', 'P1')",
    "INSERT INTO TIPORECE (CDTIPORECE, IDTIPORECE) VALUES ('020', 'E')",
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA) VALUES ('01', 'E1')",
    "INSERT INTO PARAMEMPRESA (CDEMPRESA, CDSITUCRT) VALUES ('E1', '3')",
    "INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDCSTICMS, CDCSTPISCOF, CDCFOPPFIS, VRALIQPIS, VRALIQCOFINS, "
    "IDTPIMPOSFIS) VALUES ('01', 'P1', '00', '01', '5102', 1.65, 7.6, 'T')",
    "INSERT INTO LOJA (CDFILIAL, CDLOJA, CDGRPOCORPED) VALUES ('01', '1', 'G1')",
    "INSERT INTO OCORRENCIA (CDGRPOCOR, CDOCORR, DSOCORR, CDTIPRISCO, IDCONTROLAOBS) VALUES "
    "('G1', '02', 'SEM GELO', '', 'N')",
    "INSERT INTO OCORRENCIA (CDGRPOCOR, CDOCORR, DSOCORR, CDTIPRISCO, IDCONTROLAOBS) VALUES "
    "('G1', '01', 'SEM ACUCAR', '', 'S')",
    "INSERT INTO PRODOCORRE (CDPRODUTO, CDGRPOCOR, CDOCORR) VALUES ('P1', 'G1', '02')",
    "INSERT INTO PRODOCORRE (CDPRODUTO, CDGRPOCOR, CDOCORR) VALUES ('P1', 'G1', '01')",
};

const QString campaignFields = QStringLiteral(
    "CDCAMPCOMPGANHE:0:20,DSCAMPCOMPGANHE:0:100,QTCOMPGANHE:3:0,DTINIVGCAMPCG:7:0,IDDIAUTIL:0:1 = ");
const QString nfceFields = QStringLiteral(
    "NMPRODUTO:0:100,CDPRODUTO:0:20,CDEMPRESA:0:20,CDSITUCRT:0:1,CDFILIAL:0:20,CDCLASFISC:0:20,CDCSTICMS:0:10,"
    "CDCSTPISCOF:0:10,CDCFOPPFIS:0:10,VRALIQPIS:4:0,VRALIQCOFINS:4:0,IDTPIMPOSFIS:0:2 = ");
const QString optionFields = QStringLiteral(
    "CDGRPOCOR:0:20,CDOCORR:0:20,CDTIPRISCO:0:20,DSOCORR:0:100,CDPRODUTO:0:20,IDCONTROLAOBS:0:1 = ");

std::function<void()> productOf(const QString &id)
{
    return [id] { preReadProduct("01", "1", id); };
}

std::function<QString()> productAnswers(const QString &id)
{
    return [id] {
        return QStringList{renderWhole(getCampCompGanhe(id)), render(getCartaoCHART()),
                           renderWhole(getValidProdNFCe("01", id)), renderWhole(getVerificaImpVariavel(id)),
                           renderWhole(getOcorPed("01", "1", id))}
            .join(QStringLiteral(" / "));
    };
}

class ReadAtOnceCases : public KindCases<AtOnceCase>
{
protected:
    void TearDown() override
    {
        Qub_movrela::setRoundTripHook({});
        KindCases<AtOnceCase>::TearDown();
    }

    // The answers in a press where the reads were made at once first; the requests of that read
    // and those the functions still sent.
    QString inAPress(const AtOnceCase &c, QStringList *atOnce, QStringList *sent)
    {
        const PressReads::Scope press;
        Qub_movrela::setRoundTripHook([atOnce](const QString &name) { atOnce->append(name); });
        c.readAtOnce();
        Qub_movrela::setRoundTripHook([sent](const QString &name) { sent->append(name); });
        const QString answers = c.call();
        Qub_movrela::setRoundTripHook({});
        return answers;
    }
};

TEST_P(ReadAtOnceCases, EachFunctionAnswersInAPressAsItsOwnStatement)
{
    const AtOnceCase &c = theCase();
    for (const bool arranged : {false, true}) {
        SCOPED_TRACE(arranged ? "with rows" : "without rows");
        if (arranged) {
            for (const QString &sql : c.arrange)
                ASSERT_TRUE(m_fixture.exec(sql));
        }
        const QString alone = c.call();
        QStringList atOnce;
        QStringList sent;
        EXPECT_EQ(inAPress(c, &atOnce, &sent).toStdString(), alone.toStdString());
        if (arranged) {
            EXPECT_EQ(alone.toStdString(), c.expected.toStdString());
        }
    }
}

// A shared base is read in one round trip, after which the functions ask it nothing; the
// till's own SQLite base, where a round trip costs nothing, is not read at once: each function
// reads its own statement, which costs less there than the statement that joins them.
TEST_P(ReadAtOnceCases, OnlyABaseAcrossTheNetworkIsReadAtOnce)
{
    const AtOnceCase &c = theCase();
    for (const bool arranged : {false, true}) {
        SCOPED_TRACE(arranged ? "with rows" : "without rows");
        if (arranged) {
            for (const QString &sql : c.arrange)
                ASSERT_TRUE(m_fixture.exec(sql));
        }
        QStringList atOnce;
        QStringList sent;
        inAPress(c, &atOnce, &sent); // the session open and its statements prepared, as on a working till
        atOnce.clear();
        sent.clear();
        inAPress(c, &atOnce, &sent);
        const std::string atOnceText = atOnce.join(QLatin1Char(' ')).toStdString();
        const std::string sentText = sent.join(QLatin1Char(' ')).toStdString();
        if (kind() == DatabaseKind::PostgreSql) {
            EXPECT_EQ(atOnce.size(), 1) << atOnceText;
            EXPECT_TRUE(sent.isEmpty()) << sentText;
        } else {
            EXPECT_TRUE(atOnce.isEmpty()) << atOnceText;
            EXPECT_FALSE(sent.isEmpty());
            EXPECT_FALSE(sent.contains(QStringLiteral("adqCodigoAtalhoBarra"))
                         || sent.contains(QStringLiteral("adqLeituraProduto")))
                << sentText;
        }
    }
}

// Outside a press nothing is read at once (there is nowhere to keep it) and nothing is kept.
TEST_P(ReadAtOnceCases, OutsideAPressEachFunctionReadsOnItsOwn)
{
    const AtOnceCase &c = theCase();
    for (const QString &sql : c.arrange)
        ASSERT_TRUE(m_fixture.exec(sql));
    QStringList sent;
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    c.readAtOnce();
    const QString answers = c.call();
    Qub_movrela::setRoundTripHook({});
    EXPECT_EQ(answers.toStdString(), c.expected.toStdString());
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_FALSE(sent.contains(QStringLiteral("adqCodigoAtalhoBarra")) || sent.contains(QStringLiteral("adqLeituraProduto")))
        << sent.join(QLatin1Char(' ')).toStdString();
}

const QList<AtOnceCase> atOnceCases{
    {"ShortcutOfAnotherProductsBarCodeKeepsBothAnswersApart", codes, code("555"), codeAnswers("555"),
     "shortcut 300 (kind 5), bar code 200 (kind 5)"},
    {"BarCodeOnly", codes, code("12345"), codeAnswers("12345"), "shortcut  (kind 0), bar code 200 (kind 5)"},
    {"ShortcutOnly", codes, code("77"), codeAnswers("77"), "shortcut 600 (kind 5), bar code  (kind 0)"},
    {"NeitherShortcutNorBarCode", codes, code("999"), codeAnswers("999"), "shortcut  (kind 0), bar code  (kind 0)"},
    {"ProductWithEveryRead", product, productOf("P1"), productAnswers("P1"),
     campaignFields + "CG1|Compre 3|3|01/01/2026|N; CG1|Compre 3|3|01/02/2026|S; CG2|Compre 2|2|01/03/2026|S / true / "
         + nfceFields + "Suco|P1|E1|3|01|21069090|00|01|5102|1,65|7,6|T / S (kind 5) / " + optionFields
         + "G1|01||SEM ACUCAR|P1|S; G1|02||SEM GELO|P1|N"},
    // A null IDSOLLOCIMP (kind 1) is not a missing product (kind 0).
    {"ProductWithoutRowsOfItsOwn", product, productOf("P2"), productAnswers("P2"),
     campaignFields + " / true / " + nfceFields + " /  (kind 1) / " + optionFields},
    {"UnknownProduct", product, productOf("P9"), productAnswers("P9"),
     campaignFields + " / true / " + nfceFields + " /  (kind 0) / " + optionFields},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ReadAtOnceCases,
                         ::testing::Combine(::testing::Values(DatabaseKind::SQLite, DatabaseKind::PostgreSql),
                                            ::testing::ValuesIn(atOnceCases)),
                         [](const auto &info) {
                             const char *kind = std::get<0>(info.param) == DatabaseKind::SQLite ? "SQLite" : "PostgreSQL";
                             return std::string(kind) + "_" + std::get<1>(info.param).name;
                         });

// A read kept for the press answers the press again, and a press after it reads the base anew:
// another till may have changed it in between.
class PressKept : public DatabaseTest
{
};

TEST_P(PressKept, AReadIsKeptForItsPressAndNeverPastIt)
{
    exec("INSERT INTO TIPORECE (CDTIPORECE, IDTIPORECE) VALUES ('020', 'E')");
    {
        const PressReads::Scope press;
        EXPECT_TRUE(getCartaoCHART());
        exec("DELETE FROM TIPORECE");
        {
            const PressReads::Scope nested; // a dialog's own press within the press
            EXPECT_TRUE(getCartaoCHART());
        }
        EXPECT_TRUE(getCartaoCHART());
    }
    const PressReads::Scope next;
    EXPECT_FALSE(getCartaoCHART());
}

VENDACONS_DATABASE_KINDS(PressKept);

} // namespace
