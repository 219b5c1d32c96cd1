// Payroll-debit sales of badge 1001 posted by two runs of the real host whose clocks differ: the
// first runs ten minutes ahead, the second sells after it with the right time and cancels its
// own sale with F7. The cancellation gives the amount back on the second sale's movement only;
// the first sale's movement keeps the balance it was posted with, on every desk kind.
#include "hostprogram.h"

#include <QTemporaryDir>

namespace {

const char *const debitSale = "answer badge 1001\nkey Alt+P\nwait 500\nkey Alt+V\nwait 500\nexpect lblVrTotal 20,61\n"
                              "click spbReceb\nwait 1500\nexpect lblMensagemCaixa CAIXA LIVRE\n";

struct DeskCase
{
    const char *name;
    const char *till;
    const char *cancelSecond; // F7 on the second sale: by its number, or the fiscal printer's last coupon
};

const DeskCase desks[] = {
    {"Nfce", "nfce", "answer keypad 2\nanswer yesno S\nkey F7\n"},
    {"FiscalPrinter", "ecf", "key F7\n"},
    {"Sat", "sat", "answer keypad 2\nkey F7\n"},
    {"NonFiscal", "nf", "answer keypad 2\nanswer yesno N\nkey F7\n"},
};

[[maybe_unused]] void PrintTo(const DeskCase &desk, std::ostream *out)
{
    *out << desk.name;
}

class DebitClocks : public ::testing::TestWithParam<DeskCase>
{
protected:
    bool play(const QString &script)
    {
        const QString path = m_work.filePath(QStringLiteral("roteiro.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(script.toUtf8());
        file.close();
        return runHost({"--site", m_site, "--script", path}, m_work.path(), m_output);
    }

    // The consumer's debit movements in posting order: kind and the balance each carries.
    std::string movements() const
    {
        return siteBaseValue(m_site, "SELECT group_concat(IDTIPMOCVLI || printf('%.2f', VRSALDOCONS), ' ') FROM "
                                     "(SELECT * FROM MOVICLIE WHERE CDCLIENTE = '000002' AND CDCONSUMIDOR = '000101' "
                                     "ORDER BY NRSEQMOVCLI)")
            .toString()
            .toStdString();
    }

    QTemporaryDir m_work;
    QString m_site;
    QString m_output;
};

TEST_P(DebitClocks, CancellingTheSecondSaleLeavesTheFirstSalesMovementAsPosted)
{
    m_site = m_work.filePath(QStringLiteral("site"));
    ASSERT_TRUE(runHost({"--init-site", m_site, "--till", GetParam().till}, m_work.path(), m_output))
        << m_output.toStdString();
    ASSERT_TRUE(play(QStringLiteral("wait-form\nclock +600\n") + debitSale)) << m_output.toStdString();
    ASSERT_TRUE(play(QStringLiteral("wait-form\n") + debitSale + GetParam().cancelSecond
                     + "wait 1500\nexpect lblMensagemCaixa CAIXA LIVRE\n"))
        << m_output.toStdString();

    // The first sale was posted first, its clock ten minutes ahead of the second's.
    EXPECT_EQ(siteBaseValue(m_site, "SELECT COUNT(*) FROM MOVICLIE A JOIN MOVICLIE B ON B.CDCONSUMIDOR = A.CDCONSUMIDOR "
                                    "AND B.NRSEQMOVCLI > A.NRSEQMOVCLI AND B.DTMOVCLI < A.DTMOVCLI "
                                    "WHERE A.CDCONSUMIDOR = '000101' AND A.NRSEQVENDA IS NOT NULL")
                  .toInt(),
              1);
    // Owing 12,50; the first sale (15,00 of the day's subsidy, 5,61 the consumer's) leaves
    // 18,11 owed; the second (20,61) is cancelled and its movement carries the 18,11 again.
    EXPECT_EQ(movements(), "D-12.50 D-18.11 X-18.11") << m_output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryDesk, DebitClocks, ::testing::ValuesIn(desks),
                         [](const ::testing::TestParamInfo<DeskCase> &info) { return std::string(info.param.name); });

} // namespace
