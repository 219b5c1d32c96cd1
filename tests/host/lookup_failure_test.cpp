// The host's lookups on a base that does not answer (nothing listens where it should be): the
// cashier reads that the base did not answer, never that the badge, or the product's price, is
// not there.

#include <host/dialogs/consumerdialog.h>
#include <host/dialogs/counterservices.h>
#include <host/ground/scriptedanswers.h>
#include <host/ground/hostdatabase.h>

#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>

#include <support/fakemessages.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class HostLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_site.isValid());
        SitePaths::setHome(m_site.path());
        // A port that was free a moment ago: nothing listens there, so every connect is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        qputenv("VENDACONS_DB",
                QStringLiteral("Provider=POSTGRESQL;Host=127.0.0.1;Port=%1;Database=gone;User=till").arg(port).toUtf8());
        HostDatabase::reset();
    }
    void TearDown() override
    {
        HostDatabase::reset();
        qunsetenv("VENDACONS_DB");
        ScriptedAnswers::clear();
        SitePaths::setHome(QString());
    }

    QTemporaryDir m_site;
};

TEST_F(HostLookups, ALookupTheBaseDidNotAnswerIsToldSoNeverAsNotFound)
{
    const struct
    {
        const char *name;
        std::function<void()> look;
        const char *told;
    } lookups[] = {
        {"a badge",
         [] {
             ScriptedAnswers::push(ScriptedAnswers::Kind::Badge, {false, QStringLiteral("1001")});
             ClientDataSet clients("cdsCliente");
             EXPECT_FALSE(ConsumerDialog::PesqConsumidor({}, clients).found);
         },
         "O crachá 1001 não foi consultado: o servidor de banco de dados não respondeu. Passe o crachá de novo em "
         "instantes."},
        {"a product's price",
         [] { CounterServices::CriaConsultaProd({QStringLiteral("1.01.001")}); },
         "Consulta de preço: o preço de 1.01.001 não foi consultado: o servidor de banco de dados não respondeu. "
         "Tente de novo em instantes."},
    };
    for (const auto &lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        FakeMessages messages;
        lookup.look();
        EXPECT_EQ(messages.texts().join(QStringLiteral(" | ")).toStdString(), std::string(lookup.told));
    }
}

} // namespace
