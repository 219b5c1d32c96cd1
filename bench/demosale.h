#pragma once

#include <host/site/demomenu.h>
#include <screen/vendacons.h>

#include <runtime/variant.h>

#include <QList>

#include <algorithm>

// What the benchmarks that sell on the demo tills share.
namespace DemoSale {

// The ten cheapest products sold by the unit (a weighed one would ask the scale), again and
// again up to `count` lines: the sale stays below the total above which an electronic document
// must name its buyer.
inline QList<DemoMenu::Product> saleProducts(int count)
{
    QList<DemoMenu::Product> chosen;
    for (const DemoMenu::Product &product : DemoMenu::products()) {
        if (!product.weighed)
            chosen.append(product);
    }
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const DemoMenu::Product &a, const DemoMenu::Product &b) { return a.price < b.price; });
    chosen = chosen.mid(0, 10);
    QList<DemoMenu::Product> lines;
    while (!chosen.isEmpty() && lines.size() < count)
        lines.append(chosen.at(lines.size() % chosen.size()));
    return lines;
}

// Opens the sale screen as the host opens it for a counter sale; the modal runner set before
// gets the form. The screen's answer (its first element tells why it did not start).
inline Variant openCounterScreen()
{
    QList<Variant> params;
    for (int i = 0; i < 10; ++i)
        params.append(Variant(QString()));
    params[6] = Variant(QStringLiteral("B"));
    params[8] = Variant(false);
    Variant ret = Variant::array(1);
    VendaCons(params, ret);
    return ret;
}

} // namespace DemoSale
