// The consumer record form (Alt+O): each field takes no more than its CONSUMIDOR column holds, so
// a name longer than the column is recorded as the form kept it, on a base that enforces the
// width (PostgreSQL) as on one that does not (SQLite).

#include "hostbasefixture.h"

#include <host/dialogs/consumerdialog.h>
#include <host/ground/scriptedanswers.h>

namespace {

class ConsumerRecordForm : public HostBaseTest
{
protected:
    void SetUp() override
    {
        HostBaseTest::SetUp();
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(true);
    }
    void TearDown() override
    {
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(false);
        HostBaseTest::TearDown();
    }
};

TEST_P(ConsumerRecordForm, ANameLongerThanItsColumnIsKeptToItAndTheConsumerIsRecorded)
{
    // 93 characters, 33 over the column's 60.
    const QString name = QStringLiteral("MARIA DAS DORES APARECIDA DE OLIVEIRA SANTOS PEREIRA DA SILVA "
                                        "CAVALCANTI ALBUQUERQUE DE MELOS");
    ASSERT_EQ(name.size(), 93);
    ScriptedAnswers::push(ScriptedAnswers::Kind::Consumer,
                          {false, QStringLiteral("000002;000901;%1;9001;01;52998224725;11987654321").arg(name)});
    const ConsumerRegisterAnswer answer = ConsumerDialog::CriaCadConsumidor({});
    EXPECT_TRUE(answer.done);
    const auto recorded = rows("SELECT NMCONSUMIDOR, CDIDCONSUMID FROM CONSUMIDOR WHERE CDCLIENTE = '000002' "
                               "AND CDCONSUMIDOR = '000901'");
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0][0].toString(), name.left(60).trimmed());
    EXPECT_EQ(recorded[0][1].toString(), "9001");
}

VENDACONS_DATABASE_KINDS(ConsumerRecordForm);

} // namespace
