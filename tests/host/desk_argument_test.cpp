// The desk number a demo site is written for: 001 to 999, as every file and row of the till
// writes it; anything else is refused before a file or a row is written.
#include "hostprogram.h"

#include <host/site/demosite.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DeskArgument, ADeskOutside001To999IsRefusedWithWhyAndNothingIsWritten)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const char *desk : {"1000", "0", "000", "0001", "-1", "A2", ""}) {
        SCOPED_TRACE(desk);
        const QString site = work.filePath(QStringLiteral("site"));
        QString output;
        EXPECT_FALSE(runHost({"--init-site", site, "--desk", desk}, work.path(), output));
        EXPECT_TRUE(output.contains(QStringLiteral("número de caixa inválido \"%1\": use um número de 001 a 999")
                                        .arg(QString::fromLatin1(desk))))
            << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(site)) << output.toStdString();
        EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

struct DeskCase
{
    const char *typed;
    bool desk;
};

TEST(DeskArgument, DeskNumbersAreOneToThreeDigitsFromOneTo999)
{
    for (const DeskCase &c : {DeskCase{"1", true}, DeskCase{"6", true}, DeskCase{"06", true}, DeskCase{"001", true},
                              DeskCase{"999", true}, DeskCase{"1000", false}, DeskCase{"0", false},
                              DeskCase{"00", false}, DeskCase{"0001", false}, DeskCase{" 12", false},
                              DeskCase{"+12", false}})
        EXPECT_EQ(DemoSite::isDeskNumber(DemoSite::deskCode(QString::fromLatin1(c.typed))), c.desk) << c.typed;
}

} // namespace
