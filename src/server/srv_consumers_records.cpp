/*
 * Reads and writes the consumer records of client companies for the till. Each reader opens its
 * own ServerCall, runs one named Statement and answers one of three things: the packet, one field
 * of its first row, or the failure as it came. The single-consumer readers bind their key through
 * consumer(). setGravaConsumidor either inserts a new consumer or replaces the responsible CPF of
 * an existing one whose record allows it, and it reports a key clash through keyTaken. SetCons
 * writes the branch's consumer register into a file under the site's data folder, creating the
 * folders first.
 */
#include "srv_consumers.h"
#include "srv_consumers_p.h"

#include "servercall.h"
#include "statement.h"

#include <outside/consiste.h>
#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFileInfo>

namespace {

using namespace ConsumerAccounts;

// Only consumers in situation '1' are found, so every reader built on this answers no row for an
// inactive consumer. The join to CLIENTE adds the company's trade name.
const Statement adqConsAtivo{"adqConsAtivo",
    "SELECT C.CDCLIENTE, L.NMFANTCLIE, C.CDCONSUMIDOR, C.NMCONSUMIDOR, C.CDSENHACONS, C.CDIDCONSUMID, C.IDVERSALDCON, "
    "C.IDCADCONFLIBCON, C.CDTIPOCONS, C.VRAVICREDCONS, C.VRLIMCREDCONS, C.VRMAXCREDCONS, C.IDATUCPFCONS, "
    "C.NRCPFRESPCON, C.CDCCUSCLIE FROM CONSUMIDOR C JOIN CLIENTE L ON L.CDCLIENTE = C.CDCLIENTE "
    "WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR AND C.IDSITCONSUMI = '1'"};
const Statement adqEmailCons{"adqEmailCons",
    "SELECT DSEMAILCONS FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// Unlike adqConsAtivo, this reads the consumer in any situation. It gives the sale kind both from
// the consumer and from its type (TIPOCONS).
const Statement adqDadosPreVDSaldo{"adqDadosPreVDSaldo",
    "SELECT C.IDVERSALDCON, T.IDTPVENDATPCONS, C.IDTPVENDACONS, C.VRMAXCREDCONS, C.VRAVIDEBCONS, C.VRLIMDEBCONS, "
    "C.VRMAXDEBCONS, C.VRAVICREDCONS, C.VRLIMCREDCONS FROM CONSUMIDOR C JOIN TIPOCONS T ON T.CDTIPOCONS = C.CDTIPOCONS "
    "WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// Shared head of the two single-consumer reads: a consumer is found only when its company may sell
// at branch P_CDFILIAL (IDPERMVENDAQUB 'S'). It ends with a space so that a JOIN or WHERE can
// follow directly.
#define CAD_CONSUMIDOR                                                                                           \
    "SELECT C.CDCLIENTE, C.CDCONSUMIDOR, C.NMCONSUMIDOR, C.IDTPVENDACONS, C.VRSUBSBASICO, C.NRCPFRESPCON "           \
    "FROM CONSUMIDOR C JOIN CLIENFILIAL F ON F.CDCLIENTE = C.CDCLIENTE AND F.CDFILIAL = :P_CDFILIAL "               \
    "AND F.IDPERMVENDAQUB = 'S' "
const Statement adqCadConsumidorAtivo{"adqCadConsumidorAtivo",
    CAD_CONSUMIDOR "WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR AND C.IDSITCONSUMI = '1'"};
// Variant used when inactive consumers are shown: any situation is accepted, but only consumers
// whose type is searchable (IDDESABPESQCON 'N').
const Statement adqCadConsumidor{"adqCadConsumidor",
    CAD_CONSUMIDOR "JOIN TIPOCONS T ON T.CDTIPOCONS = C.CDTIPOCONS AND T.IDDESABPESQCON = 'N' "
                   "WHERE C.CDCLIENTE = :P_CDCLIENTE AND C.CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// Two ways of naming the customer of a tab. A 'DLV_' tab carries its own DSCONSUMIDOR, while a
// 'RES_' tab takes the name of the consumer on its sale. UNION drops a duplicate name when both
// branches match.
const Statement adqDsConsumidor{"adqDsConsumidor",
    "SELECT DSCONSUMIDOR FROM COMANDAVEN WHERE CDFILIAL = :P_CDFILIAL AND CDLOJA = :P_CDLOJA "
    "AND NRVENDAREST = :P_NRVENDAREST AND NRCOMANDA = :P_NRCOMANDA AND SUBSTR(DSCOMANDA, 1, 4) = 'DLV_' "
    "UNION SELECT C.NMCONSUMIDOR AS DSCONSUMIDOR FROM VENDAREST V JOIN COMANDAVEN T ON T.CDFILIAL = V.CDFILIAL "
    "AND T.NRVENDAREST = V.NRVENDAREST JOIN CONSUMIDOR C ON C.CDCLIENTE = V.CDCLIENTE "
    "AND C.CDCONSUMIDOR = V.CDCONSUMIDOR WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDLOJA = :P_CDLOJA "
    "AND V.NRVENDAREST = :P_NRVENDAREST AND T.NRCOMANDA = :P_NRCOMANDA AND SUBSTR(T.DSCOMANDA, 1, 4) = 'RES_'"};
// A new consumer always starts active ('1') with IDCONSUMIDOR 'C'. IDATUCONSUMI records the origin
// the caller worked out.
const Statement acmInsConsumidor{"acmInsConsumidor",
    "INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDIDCONSUMID, CDCCUSCLIE, CDTIPOCONS, NRTELECONS, "
    "NRTELE2CONS, NRRGCONSUMID, NRCPFRESPCON, IDSITCONSUMI, IDCONSUMIDOR, DTULTATUCSUM, IDATUCONSUMI) VALUES "
    "(:CDCLIENTE, :CDCONSUMIDOR, :NMCONSUMIDOR, :CDIDCONSUMID, :CDCCUSCLIE, :CDTIPOCONS, :NRTELECONS, :NRTELE2CONS, "
    ":NRRGCONSUMID, :NRCPFRESPCON, '1', 'C', :DTULTATUCSUM, :IDATUCONSUMI)"};
// Marks the row with IDATUCONSUMI 'A' and stamps the time of the change.
const Statement acmUpdCpfConsumidor{"acmUpdCpfConsumidor",
    "UPDATE CONSUMIDOR SET NRCPFRESPCON = :NRCPFRESPCON, DTULTATUCSUM = :DTULTATUCSUM, IDATUCONSUMI = 'A' "
    "WHERE CDCLIENTE = :CDCLIENTE AND CDCONSUMIDOR = :CDCONSUMIDOR"};

// Every register column the till's file holds, limited to the branch's permitted companies as in
// CAD_CONSUMIDOR. The address names come through LEFT JOINs, so a consumer without a municipality,
// district, country or state still lists, with those columns null.
#define REGISTER_COLUMNS                                                                                           \
    "SELECT C.CDCLIENTE, C.CDCONSUMIDOR, C.NMCONSUMIDOR, C.VRLIMDEBCONS, C.IDSITCONSUMI, C.CDTIPOCONS, C.CDCCUSCLIE, " \
    "C.CDIDCONSUMID, C.VRAVIDEBCONS, C.CDEXCONSUMID, C.IDVERSALDCON, C.IDCONSUMIDOR, C.CDVENDEDOR, C.VRMAXDEBCONS, "  \
    "C.VRLIMCREDCONS, C.VRMAXCREDCONS, C.VRAVICREDCONS, TC.IDUTSUBTCCLI, TC.VRPESUBTCCLI, C.NRRGCONSUMID, "          \
    "C.NRCPFRESPCON, C.NRTELECONS, C.NRTELE2CONS, C.IDTPVENDACONS, L.NMFANTCLIE, FI.CDFILIAL, FI.NMFILIAL, "         \
    "CF.IDCLIENPRIN, CF.IDIMPCPFCUPOM, C.IDCADCONFLIBCON, C.DSENDECONS, C.CDRESERVAPH, C.DTCHECKINPH, "              \
    "C.DTCHECKOUTPH, CAST(C.DSOBSHOSPEDEPH AS VARCHAR(4000)) AS DSOBSHOSPEDEPH, C.VRSUBSBASICO, C.DTNASCCONS, "        \
    "C.DSCOMPLENDECONS, C.NRCELULARCONS, C.DSEMAILCONS, C.DSREFERENDECONS, C.CDPAIS, C.SGESTADO, C.NRCEPCONS, "      \
    "C.CDMUNICIPIO, MU.NMMUNICIPIO, C.CDBAIRRO, BA.NMBAIRRO, BA.QTHORAENTREGA, BA.VRTXENTREGA, PA.NMPAIS, "         \
    "ES.NMESTADO, C.NRENDECONS FROM CONSUMIDOR C JOIN CLIENTE L ON L.CDCLIENTE = C.CDCLIENTE "                      \
    "JOIN CLIENFILIAL CF ON CF.CDCLIENTE = C.CDCLIENTE AND CF.CDFILIAL = :P_CDFILIAL AND CF.IDPERMVENDAQUB = 'S' "   \
    "JOIN FILIAL FI ON FI.CDFILIAL = CF.CDFILIAL "                                                                   \
    "LEFT JOIN TIPOCONSCLI TC ON TC.CDCLIENTE = C.CDCLIENTE AND TC.CDTIPOCONS = C.CDTIPOCONS "                     \
    "LEFT JOIN MUNICIPIO MU ON MU.CDPAIS = C.CDPAIS AND MU.SGESTADO = C.SGESTADO AND MU.CDMUNICIPIO = C.CDMUNICIPIO " \
    "LEFT JOIN BAIRRO BA ON BA.CDPAIS = C.CDPAIS AND BA.SGESTADO = C.SGESTADO AND BA.CDMUNICIPIO = C.CDMUNICIPIO "   \
    "AND BA.CDBAIRRO = C.CDBAIRRO LEFT JOIN PAIS PA ON PA.CDPAIS = C.CDPAIS "                                        \
    "LEFT JOIN ESTADO ES ON ES.CDPAIS = C.CDPAIS AND ES.SGESTADO = C.SGESTADO "
const Statement adqCadConsAtivos{"adqCadConsAtivos",
    REGISTER_COLUMNS "WHERE C.IDSITCONSUMI = '1' ORDER BY IDCLIENPRIN DESC NULLS LAST, CDIDCONSUMID NULLS FIRST"};
// Lists active consumers plus inactive ones ('2') whose CDIDCONSUMID no active consumer holds, so
// a reused identifier lists only its active holder. An inactive consumer with a null identifier is
// always kept, because the NOT EXISTS comparison never matches null. The ORDER BY sorts the whole
// union.
const Statement adqCadConsTodos{"adqCadConsTodos",
    REGISTER_COLUMNS "WHERE C.IDSITCONSUMI = '1' UNION ALL " REGISTER_COLUMNS
    "WHERE C.IDSITCONSUMI = '2' AND NOT EXISTS (SELECT 1 FROM CONSUMIDOR A WHERE A.IDSITCONSUMI = '1' "
    "AND A.CDIDCONSUMID = C.CDIDCONSUMID) ORDER BY IDCLIENPRIN DESC NULLS LAST, CDIDCONSUMID NULLS FIRST"};

// The key pair that every single-consumer read binds.
Params consumer(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}};
}

// A CPF the till may write over the stored one.
bool acceptableCpf(const QString &cpf, const QString &stored)
{
    // An unchanged CPF is refused along with a wrong length, so nothing is written when the till
    // sends back what is already stored.
    if (cpf == stored || cpf.size() != 11)
        return false;
    // A CPF of one repeated digit, such as eleven ones, counts that digit eleven times and is
    // refused before the check-digit test. The size check above guarantees that at(0) exists.
    if (cpf.count(cpf.at(0)) == cpf.size())
        return false;
    return Consiste::CPFOk(cpf);
}

// The base refused a row because another row holds its key: PostgreSQL's unique violation, or
// SQLite's constraint result (its extended codes of a unique or primary key, or the primary code
// alone where the driver gives only that; the insert has no other constraint to break).
bool keyHeldByAnother(const Qub_movrela::DbError &error)
{
    // Connection failures and other non-statement failures never count as a key clash.
    if (error.cause != Qub_movrela::DbError::Cause::Statement)
        return false;
    return error.code == QLatin1String("23505") || error.code == QLatin1String("2067")
        || error.code == QLatin1String("1555") || error.code == QLatin1String("19");
}

// Makes base + name exist; the failure's text as the register answers it.
QString ensureFolder(const QString &base, const QString &name)
{
    // The failure text names the unresolved base + name, exactly as the caller passed it.
    const QString path = SitePaths::resolve(base + name);
    // An existing folder is accepted without trying to create it. mkpath also creates any missing
    // parents.
    if (QFileInfo(path).isDir() || QDir().mkpath(path))
        return QString();
    return QStringLiteral("Cannot create ") + base + name;
}

} // namespace

namespace Srv_Kal51000 {

Variant setGravaConsumidor(const QString &CDCLIENTE, const QString &NMCONSUMIDOR, const QString &CDCONSUMIDOR,
                           const QString &CDIDCONSUMID, const QString &CDCCUSCLIE, const QString &CDTIPOCONS,
                           const QString &NRRGCONSUMID, const QString &NRCPFRESPCON, const QString &NRTELECONS,
                           const QString &NRTELE2CONS, const QString &STPROCESSAMENTO, const QString &operation,
                           bool *keyTaken)
{
    // Cleared first, so the caller sees true only for an insert refused on a duplicate key.
    if (keyTaken)
        *keyTaken = false;
    // One ServerCall serves both the read and the write, so lastError after the write describes
    // that write.
    ServerCall call;
    // The read runs for both operations, and its failure stops an insert too, even though only the
    // update uses the row.
    const Variant found = call.packet(adqConsAtivo, consumer(CDCLIENTE, CDCONSUMIDOR));
    if (found.isFailure())
        return found;
    // Any processing value other than "SERVIDOR" is written as "I".
    const QString origin = STPROCESSAMENTO == QLatin1String("SERVIDOR") ? QStringLiteral("S") : QStringLiteral("I");
    if (operation == QLatin1String("1")) {
        const Variant written = call.write(acmInsConsumidor,
            {{"CDCLIENTE", CDCLIENTE}, {"CDCONSUMIDOR", CDCONSUMIDOR}, {"NMCONSUMIDOR", NMCONSUMIDOR},
             {"CDIDCONSUMID", CDIDCONSUMID}, {"CDCCUSCLIE", CDCCUSCLIE}, {"CDTIPOCONS", CDTIPOCONS},
             {"NRTELECONS", NRTELECONS}, {"NRTELE2CONS", NRTELE2CONS}, {"NRRGCONSUMID", NRRGCONSUMID},
             {"NRCPFRESPCON", NRCPFRESPCON}, {"DTULTATUCSUM", Clock::now()}, {"IDATUCONSUMI", origin}});
        // keyTaken is set only on a failed insert, and only when the caller passed a place for it.
        if (written.isFailure() && keyTaken)
            *keyTaken = keyHeldByAnother(call.lastError());
        return written.isFailure() ? written : Variant(true);
    }
    // Nothing is updated, yet true is answered, in three cases: the consumer is not active, its
    // record does not take CPF updates (IDATUCPFCONS other than "S"), or the new CPF is not
    // acceptable against the trimmed stored one.
    const DataPacket &row = found.packet();
    if (row.isEmpty() || row.value(0, "IDATUCPFCONS").toString() != QLatin1String("S")
        || !acceptableCpf(NRCPFRESPCON, row.value(0, "NRCPFRESPCON").toString().trimmed()))
        return Variant(true);
    const Variant written = call.write(acmUpdCpfConsumidor, {{"NRCPFRESPCON", NRCPFRESPCON}, {"DTULTATUCSUM", Clock::now()},
                                                             {"CDCLIENTE", CDCLIENTE}, {"CDCONSUMIDOR", CDCONSUMIDOR}});
    return written.isFailure() ? written : Variant(true);
}

QString SetCons(const QString &CDFILIAL, const QString &baseFolder, const QString &IDEXCONSATFIL,
                const QString &IDEXCONSATGER)
{
    // Only when both flags are "S" is the file limited to active consumers. Any other pair also
    // lists the inactive ones that adqCadConsTodos admits.
    const bool activeOnly = IDEXCONSATFIL == QLatin1String("S") && IDEXCONSATGER == QLatin1String("S");
    const Variant rows = ServerCall().packet(activeOnly ? adqCadConsAtivos : adqCadConsTodos, {{"P_CDFILIAL", CDFILIAL}});
    if (rows.isFailure())
        return rows.failureText();
    // Dados is made before Dados\Cadastros. The first folder that cannot be made ends the call
    // with its text, and no file is written.
    for (const QString &folder : {QStringLiteral("Dados"), QStringLiteral("Dados\\Cadastros")}) {
        if (const QString refused = ensureFolder(baseFolder, folder); !refused.isEmpty())
            return refused;
    }
    QString error;
    // The file is written only after both folders exist. An empty answer means it was saved;
    // otherwise CdsFile's error text is returned.
    if (!CdsFile::save(SitePaths::resolve(baseFolder + QStringLiteral("Dados\\Cadastros\\Cad_Consumidor")), rows.packet(),
                       &error))
        return error;
    return QString();
}

// Answers the IDCADCONFLIBCON flag of the first active row, as text.
Variant getConsumidor(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    const Variant found = ServerCall().packet(adqConsAtivo, consumer(CDCLIENTE, CDCONSUMIDOR));
    if (found.isFailure())
        return found;
    return Variant(found.packet().value(0, "IDCADCONFLIBCON").toString());
}

// The whole active-consumer row, or the failure.
Variant getDadosConsumidor(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqConsAtivo, consumer(CDCLIENTE, CDCONSUMIDOR));
}

Variant getNomeCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    const Variant found = ServerCall().packet(adqConsAtivo, consumer(CDCLIENTE, CDCONSUMIDOR));
    if (found.isFailure())
        return found;
    return Variant(found.packet().value(0, "NMCONSUMIDOR").toString());
}

// Reads DSEMAILCONS for a consumer in any situation. A failed read answers the empty text given to
// TextOnFailure.
QString getEmailCons(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().fieldText(adqEmailCons, consumer(CDCLIENTE, CDCONSUMIDOR), "DSEMAILCONS",
                                  TextOnFailure::answer(QString()));
}

// Reads regardless of situation, unlike the active-only readers.
Variant getDadosPreVDSaldo(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().packet(adqDadosPreVDSaldo, consumer(CDCLIENTE, CDCONSUMIDOR));
}

Variant getCadConsumidor(const QString &CDFILIAL, const QString &CDCLIENTE, const QString &CDCONSUMIDOR,
                         const QString &IDEXCONSATFIL, const QString &IDEXCONSATGER)
{
    // Same flag rule as SetCons: both "S" restricts the read to active consumers; otherwise any
    // situation is accepted, but only for a searchable type.
    const bool activeOnly = IDEXCONSATFIL == QLatin1String("S") && IDEXCONSATGER == QLatin1String("S");
    return ServerCall().packet(activeOnly ? adqCadConsumidorAtivo : adqCadConsumidor,
                               consumer(CDCLIENTE, CDCONSUMIDOR) + Params{{"P_CDFILIAL", CDFILIAL}});
}

QString getDsConsumidor(const QString &CDFILIAL, const QString &CDLOJA, const QString &NRVENDAREST,
                        const QString &NRCOMANDA)
{
    // The tab's consumer name, trimmed; empty text when the read fails.
    return ServerCall().fieldText(adqDsConsumidor, {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA},
                                                    {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA}},
                                  "DSCONSUMIDOR", TextOnFailure::answer(QString())).trimmed();
}

} // namespace Srv_Kal51000
