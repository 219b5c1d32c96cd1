/*
 * ButtonTest builds on EntryTest. Its SetUp points the product button's server lookups at lambdas
 * that read the fixture's own fields (dayPrice, loyalty, serviceFee, probeFailure), so a test
 * changes an answer by assigning a field before it clicks. It swaps the process-wide server probe
 * for one that returns probeFailure, and TearDown puts the earlier probe back. A fixture writes
 * its tables with setGroups, setButtons and setPages, then calls drawGrid so the shell builds the
 * buttons from those rows. click, shown, quantities and Msg read what a press left behind.
 */
#pragma once

// The sale form of the entry tests with a touch grid: group, product and page-count tables
// written straight into the form's datasets, the product button's own server lookups scripted,
// and a server probe that answers as the test says. Header-only, for the grid's screen tests.
#include "entryfixture.h"

#include <order/productbutton.h>
#include <sale/salecontext.h>
#include <screen/screenshell.h>

#include <QPushButton>

class ButtonTest : public EntryTest
{
protected:
    // Runs the base SetUp first, because the seams and host it scripts come from EntryTest.
    void SetUp() override
    {
        EntryTest::SetUp();
        ServerSeams &table = server->table();
        // Records every weekday asked, in order, and answers "S" only for codes listed in
        // dayPrice; any other code gets an empty string.
        table.lookupsProducts.getIDUTILDESCDIA = [this](const QString &, const QString &code, const QString &, const QString &weekday) {
            weekdaysAsked.append(weekday);
            return dayPrice.contains(code) ? QStringLiteral("S") : QString();
        };
        table.lookupsTills.getIDIMPQRTOPDATA = [](const QString &, const QString &, const QString &) { return QString(); };
        // Always returns a one-field packet. It gets a row only when the code is in loyalty, so an
        // empty packet means the product has no loyalty promotion.
        table.loyalty.getProdPromoFidelidade = [this](const QString &, const QString &code) {
            DataPacket packet;
            packet.fields = {FieldDef{QStringLiteral("CDPRODUTO"), FieldType::String, 20}};
            if (loyalty.contains(code))
                packet.rows.append({code});
            return Variant(packet);
        };
        // Every product gets the same answer, whatever its code, so setting serviceFee affects any
        // button pressed.
        table.lookupsProducts.getProdTxServ = [this](const QString &, const QString &) { return serviceFee; };
        host->setDefault(&Pkg_Hrk00002::Vd_VrMinMaxSangria, Variant(false));
        host->setDefault(&Pkg_Hrk00002::LogImpNFiscal, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::CriaRegVenda, HostResult::done());
        // ServerSeams::current() outlives the test, so the probe it held is saved here and
        // restored in TearDown; otherwise later tests would keep calling a lambda bound to a
        // destroyed fixture.
        m_previousProbe = ServerSeams::current().access.serverProbe;
        ServerSeams::current().access.serverProbe = [this] { return probeFailure; };
        state().startup.dtMovimentoFiscal = now;
        // Opening the desk today at 07:00 lets the desk date checks pass unless a test moves
        // dtDTABERCAIX.
        state().editParams().dtDTABERCAIX = QDateTime(now.date(), QTime(7, 0));
        // Empty page tables, so a fixture that draws without calling setPages still finds both
        // datasets set.
        setPages({}, {});
    }
    // Restores the probe before the base teardown, then gives back the same host defaults SetUp
    // set, undoing any a test replaced.
    void TearDown() override
    {
        ServerSeams::current().access.serverProbe = m_previousProbe;
        host->setDefault(&Pkg_Hrk00002::Vd_VrMinMaxSangria, Variant(false));
        host->setDefault(&Pkg_Hrk00002::LogImpNFiscal, HostResult::done());
        host->setDefault(&Pkg_Hrk00002::CriaRegVenda, HostResult::done());
        EntryTest::TearDown();
    }

    // Makes every field a string of width 60 and appends each row's values in field order; a row
    // shorter than the field list is not padded.
    static DataPacket texts(const QStringList &fields, const QList<QStringList> &rows)
    {
        DataPacket packet;
        for (const QString &name : fields)
            packet.fields.append(FieldDef{name, FieldType::String, 60});
        for (const QStringList &row : rows) {
            QList<Variant> values;
            for (const QString &value : row)
                values.append(value);
            packet.rows.append(values);
        }
        return packet;
    }

    // Group rows: button, page, type, caption, font, text colour, background colour.
    void setGroups(const QList<QStringList> &rows)
    {
        // ASSERT_TRUE in a void helper returns only from the helper on failure, so the calling
        // test goes on with whatever data was set.
        ASSERT_TRUE(data().cdsConfigGrupo.SetData(texts({"NRBUTTON", "NRPGCONFTELA", "IDTPBUTTON", "DSBUTTON",
                                                         "NRFONTETEXT", "NRCOLORTEXT", "NRCOLORBACK"},
                                                        rows)));
    }

    // Filled by position in the tests: button, group, page, groupPage, type, caption, product,
    // weighed, composition, font, family. Trailing members that are left out keep these defaults.
    struct Button
    {
        QString button, group = QStringLiteral("01"), page = QStringLiteral("1"), groupPage = QStringLiteral("1");
        QString type = QStringLiteral("1"), caption, product, weighed = QStringLiteral("N");
        QString composition, font, family = QStringLiteral("LAN");
    };
    // Each button becomes one row in field order. The product code fills CDPRODUTO and
    // CDIDENTBUTON and derives the name and tree code: product "100" gives NMPRODUTO "PRODUTO 100"
    // and CDARVPROD "1.100", which the log test expects.
    void setButtons(const QList<Button> &buttons)
    {
        QList<QStringList> rows;
        for (const Button &b : buttons)
            rows.append({b.button, b.group, b.page, b.groupPage, b.type, b.caption, b.font, "0", "16777215",
                         b.product, b.product, QStringLiteral("PRODUTO ") + b.product, "1." + b.product,
                         b.composition, b.weighed, "", "", "", b.family, "UN", ""});
        ASSERT_TRUE(data().cdsConfigProd.SetData(texts(
            {"NRBUTTON", "NRBUTTONAUX", "NRPGCONFTELA", "NRPGCONFTAUX", "IDTPBUTTON", "DSBUTTON", "NRFONTETEXT",
             "NRCOLORTEXT", "NRCOLORBACK", "CDPRODUTO", "CDIDENTBUTON", "NMPRODUTO", "CDARVPROD", "IDTIPOCOMPPROD",
             "IDPESAPROD", "QTTARAPROD", "DTINIVGPROMOC", "DTFINVGPROMOC", "CDFAMILISALD", "SGUNIDADE",
             "IDIMPPRODUTO"},
            rows)));
    }
    // Group pages (one row, or none) and product pages: group button, group page, pages.
    void setPages(const QStringList &groupPages, const QList<QStringList> &productPages)
    {
        // The group page table takes at most one row; an empty list leaves it without rows.
        QList<QStringList> groupRows;
        if (!groupPages.isEmpty())
            groupRows.append(groupPages);
        ASSERT_TRUE(data().cdsMaxGrupo.SetData(texts({"QTDEPG"}, groupRows)));
        ASSERT_TRUE(data().cdsMaxProduto.SetData(texts({"NRBUTTONAUX", "NRPGCONFTAUX", "QTDEPG"}, productPages)));
    }

    // The grid as start-up leaves it: group page 1, group "01", product page 1.
    void drawGrid()
    {
        // The group grid is built first. The group selection and product page are then set,
        // because MontaConfigProduto for group "01" is called with them already in place.
        ScreenShell &shell = form->context().shell();
        shell.MontaConfigGrupo(true);
        state().screen.stBalcaoAux1 = QStringLiteral("01");
        state().screen.inPaginaProduto = 1;
        shell.MontaConfigProduto(true, QStringLiteral("01"));
    }

    QPushButton *grid(const QString &name) { return form->findChild<QPushButton *>(name); }
    void click(const QString &name) { grid(name)->click(); }
    // The captions of the shown buttons of a block, by number.
    QStringList shown(const char *prefix, int count)
    {
        QStringList found;
        for (int n = 1; n <= count; ++n) {
            // Names are padded to two digits, so n = 1 looks up "tcbBalcao01". Buttons that are
            // missing or hidden are skipped, and newlines in captions become spaces so multi-line
            // captions compare as one string.
            QPushButton *b = grid(QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
            if (b && !b->isHidden())
                found.append(QStringLiteral("%1:%2").arg(n).arg(QString(b->text()).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        }
        return found;
    }
    QString Msg(const char *key) { return form->context().Msg(QString::fromLatin1(key)); }
    QStringList quantities() const
    {
        QStringList found;
        // The QTPRODCOMVEN of every registered line, in the order the lines were registered.
        for (const PreenchePedidoArgs &args : registered)
            found.append(args.QTPRODCOMVEN);
        return found;
    }

    QStringList dayPrice;
    QStringList loyalty;
    QStringList weekdaysAsked;
    QString serviceFee;
    Variant probeFailure; // the base's test connection: empty when it answers
    // The pauses of the test (the recording sleeper of every test).
    const QList<int> &slept = pauses();

private:
    // Holds the probe that was in place before SetUp, for TearDown to put back.
    std::function<Variant()> m_previousProbe;
};
