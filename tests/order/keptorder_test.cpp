#include <order/keptorder.h>
#include <order/recoveryfiles.h>

#include <runtime/sitepaths.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString DSDIRCAD = QStringLiteral(".\\Dados\\");

QString keptFolder()
{
    return RecoveryFiles::path(DSDIRCAD, "PedidoEnviado");
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) << name.toStdString();
}

// The stage of the kept order as the header answers it; "none" without one.
QString stageNow()
{
    const std::optional<KeptOrder> kept = KeptOrders::header(DSDIRCAD);
    if (!kept)
        return QStringLiteral("none");
    return kept->key + QLatin1Char(' ') + QString::number(int(kept->stage));
}

class KeptOrderHeader : public ::testing::Test
{
protected:
    void TearDown() override { SitePaths::setHome(QString()); }
    QTemporaryDir site;
    QTemporaryDir otherSite;
    QTemporaryDir aside;
};

} // namespace

// What the till knows of its kept order never outlives the file: an order written, marked,
// dropped, put back or taken away by anyone, or another site's, is answered as the file on disk
// reads now.
TEST_F(KeptOrderHeader, AnswersAsTheFileOnDiskReadsAfterEveryChangeWhoeverMadeIt)
{
    SitePaths::setHome(site.path());
    EXPECT_EQ(stageNow(), "none");
    KeptOrder order;
    order.key = QStringLiteral("K1");
    order.packets = QList<DataPacket>(KeptOrders::datasetNames().size());
    KeptOrders::keep(DSDIRCAD, order);
    EXPECT_EQ(stageNow(), "K1 0");
    copyFolder(keptFolder(), aside.path());
    order.stage = KeptOrder::Stage::Written;
    KeptOrders::mark(DSDIRCAD, order);
    EXPECT_EQ(stageNow(), "K1 1");
    KeptOrders::drop(DSDIRCAD);
    EXPECT_EQ(stageNow(), "none");

    copyFolder(aside.path(), keptFolder()); // put back behind the till's back
    EXPECT_EQ(stageNow(), "K1 0");
    ASSERT_TRUE(QDir(keptFolder()).removeRecursively()); // taken away likewise
    EXPECT_EQ(stageNow(), "none");

    SitePaths::setHome(otherSite.path());
    copyFolder(aside.path(), keptFolder());
    EXPECT_EQ(stageNow(), "K1 0");
}
