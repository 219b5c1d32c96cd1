/*
 * Finds the consumer who carries a badge and records new consumers, each asking a queued script
 * answer first, cancelling with a log line when unattended without one, and otherwise opening a
 * form. PesqConsumidor gets a badge that way, then consumerOfBadge reads the active CONSUMIDOR row
 * for it into the answer and consults the finger list file. CriaCadConsumidor gets seven record
 * fields, trims them and cuts them to their column widths, and requires client, code and name. It
 * then runs takenRecord before writing through Srv_Kal51000::setGravaConsumidor, and runs it again
 * when the write clashes on a key. Failures are told apart as base not answering, query or record
 * refused, or outcome unknown.
 */
#include "consumerdialog.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/ground/scriptedanswers.h>

#include <outside/ravuvozozod.h>
#include <runtime/characters.h>
#include <runtime/sitepaths.h>
#include <server/schema.h>
#include <server/srv_consumers.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ConsumerDialog {

namespace {

// Empty for a null or invalid value. A number gets two decimals and a decimal comma, so 12.5 gives
// "12,50". A value that does not convert to a number comes back as its own text.
QString numberText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? QString::number(number, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) : value.toString();
}

// Used for the refusals that carry no failure value to pass on; those that do go through
// Ravuvozozod::tellFailure instead.
void tell(const QString &text)
{
    Ravuvozozod::Mensagem(text, QString(), QStringLiteral("N"), QStringLiteral("N"), Ravuvozozod::Error, QString(),
                          QString(), 0);
}

// A badge the base could not be asked about is not told as a badge nobody carries.
void tellLookupFailure(const QString &badge, const Variant &failure)
{
    // A base that did not answer gets a suggestion to pass the badge again shortly; any other
    // failure is told as a failed consultation.
    const QString words = baseDidNotAnswer(failure.failureKind())
        ? QStringLiteral("O crachá %1 não foi consultado: o servidor de banco de dados não respondeu. Passe o crachá "
                         "de novo em instantes.")
        : QStringLiteral("O crachá %1 não foi consultado: a consulta à base falhou.");
    Ravuvozozod::tellFailure(words.arg(badge), failure, Ravuvozozod::Error, QString());
}

} // namespace

// The badges whose sales the finger reader confirms: Dados/Biometria.txt, one badge a line
// ("#" starts a comment). Without the file no sale asks for the finger.
bool confirmedByFinger(const QString &badge)
{
    // The relative path is resolved by SitePaths::resolve. A missing or unreadable file gives
    // false, the same as a badge that is not listed.
    QFile file(SitePaths::resolve(QStringLiteral("Dados\\Biometria.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Each line counts only up to its first "#", trimmed, and is compared with the trimmed badge.
    // So the line "1234  # visita" matches the badge " 1234", and a "\r" left at a line's end is
    // dropped by the trim.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char('#'), 0, 0).trimmed() == badge.trimmed())
            return true;
    }
    return false;
}

// Returns an answer with found false both when no row matches and when the query fails. Only in
// the failure case, and only when the pointer is given, is *failure set, so callers tell the two
// apart through it.
ConsumerSearchAnswer consumerOfBadge(const QString &badge, Variant *failure)
{
    ConsumerSearchAnswer answer;
    // Only consumers with IDSITCONSUMI '1' are read. The ordering makes the first row the lowest
    // client and consumer code when several active consumers carry the same badge.
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostConsumidorCracha"),
        QStringLiteral("SELECT CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDIDCONSUMID, CDTIPOCONS, IDTPVENDACONS, "
                       "IDVERSALDCON, VRAVIDEBCONS, VRLIMDEBCONS, VRMAXDEBCONS, VRAVICREDCONS, VRLIMCREDCONS, "
                       "VRMAXCREDCONS, NRCPFRESPCON, CDCCUSCLIE FROM CONSUMIDOR "
                       "WHERE CDIDCONSUMID = :P_CDIDCONSUMID AND IDSITCONSUMI = '1' ORDER BY CDCLIENTE, CDCONSUMIDOR"),
        {{QStringLiteral("P_CDIDCONSUMID"), badge.trimmed()}});
    if (!rows.ok()) {
        HostLog::write(QStringLiteral("consulta do crachá %1 falhou: %2").arg(badge, rows.error));
        if (failure)
            *failure = Variant::failure(rows.error, rows.kind);
        return answer;
    }
    if (rows.rows.isEmpty())
        return answer;
    const QList<QVariant> &r = rows.rows.first();
    // Column indexes follow the SELECT list above; text columns are trimmed, and the amount
    // columns (7 to 12) go through numberText instead.
    auto text = [&r](int i) { return r.value(i).toString().trimmed(); };
    answer.found = true;
    answer.stCdClienteVenda = text(0);
    answer.stCDCONSUMIDOR = text(1);
    answer.stNmConsumidor = text(2);
    answer.stNrCracha = text(3);
    answer.stCDTIPOCONS = text(4);
    answer.stCartaoAux2 = text(5);
    answer.stRecebAux6 = text(6);
    answer.stDebitoConsAux1 = numberText(r.value(7));
    answer.stVRMESUBCONS = numberText(r.value(8));
    answer.stVRMAXDEBCONS = numberText(r.value(9));
    answer.stCredPessoalAux1 = numberText(r.value(10));
    answer.stCredPessoalAux2 = numberText(r.value(11));
    answer.stRecebAux8 = numberText(r.value(12));
    answer.stNrInscrConsVenda = text(13);
    // "S" when the row holds a responsible CPF, "N" when that column is blank.
    answer.stCpfAux1 = text(13).isEmpty() ? QStringLiteral("N") : QStringLiteral("S");
    answer.stCartaoAux1 = text(14);
    // The finger list is checked against the badge as the base stores it, trimmed.
    answer.stRecebAux4 = confirmedByFinger(answer.stNrCracha) ? QStringLiteral("S") : QStringLiteral("N");
    answer.stIDCRACHADIGTECL = QStringLiteral("D");
    return answer;
}

ConsumerSearchAnswer PesqConsumidor(const ConsumerSearchRequest &request, ClientDataSet &)
{
    QString badge;
    // The badge order is a queued Badge answer first, then cancel when unattended, then the
    // dialog; a cancel at any of these returns an empty answer without a message.
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Badge)) {
        if (scripted->cancel) {
            HostLog::write(QStringLiteral("crachá: pesquisa cancelada (roteiro)"));
            return {};
        }
        badge = scripted->value;
    } else if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("crachá sem resposta no roteiro: cancelado"));
        return {};
    } else {
        BadgeDialog dialog(request.prompt);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        badge = dialog.badge();
    }
    Variant failure;
    ConsumerSearchAnswer answer = consumerOfBadge(badge, &failure);
    // On a failed query the cashier gets the failure message only, not the "not found" one, and
    // the answer goes back with found false.
    if (failure.isFailure()) {
        tellLookupFailure(badge, failure);
        return answer;
    }
    HostLog::write(QStringLiteral("crachá %1 -> %2").arg(badge, answer.found ? answer.stNmConsumidor : QStringLiteral("não encontrado")));
    if (!answer.found)
        tell(QStringLiteral("Consumidor não encontrado para o crachá %1.").arg(badge));
    return answer;
}

// Registering consumers belongs to the back office: the host only says so.
namespace {

// Why the record cannot be made: the consumer or the badge is there already ("" when neither).
QString takenRecord(const QString &client, const QString &code, const QString &badge)
{
    // A row matches on the same client and code, or on the same badge. The "<> ''" condition keeps
    // a blank badge from matching every consumer that has none.
    const HostDatabase::Rows found = HostDatabase::query(
        QStringLiteral("hostConsumidorCadastrado"),
        QStringLiteral("SELECT CDCLIENTE, CDCONSUMIDOR, CDIDCONSUMID FROM CONSUMIDOR WHERE (CDCLIENTE = :P_CDCLIENTE "
                       "AND CDCONSUMIDOR = :P_CDCONSUMIDOR) OR (CDIDCONSUMID = :P_CDIDCONSUMID AND CDIDCONSUMID <> '') "
                       "ORDER BY CDCLIENTE, CDCONSUMIDOR"),
        {{QStringLiteral("P_CDCLIENTE"), client}, {QStringLiteral("P_CDCONSUMIDOR"), code},
         {QStringLiteral("P_CDIDCONSUMID"), badge}});
    // A failed query also blocks the record: the returned text is never empty, so the caller
    // refuses rather than writing blind.
    if (!found.ok()) {
        HostLog::write(QStringLiteral("cadastro de consumidor %1: consulta falhou: %2").arg(code, found.error));
        return baseDidNotAnswer(found.kind)
            ? QStringLiteral("O consumidor %1 não foi cadastrado: o servidor de banco de dados não respondeu.").arg(code)
            : QStringLiteral("O consumidor %1 não foi cadastrado: a consulta à base falhou.").arg(code);
    }
    // The same consumer is looked for over all rows before any badge clash is reported. When one
    // row matches the code and another the badge, the consumer message is the one told.
    for (const QList<QVariant> &row : found.rows) {
        if (row.value(0).toString().trimmed() == client && row.value(1).toString().trimmed() == code)
            return QStringLiteral("O consumidor %1 do cliente %2 já está cadastrado.").arg(code, client);
    }
    // Every remaining row matched only by badge; the message names the first one's consumer code.
    if (!found.rows.isEmpty())
        return QStringLiteral("O crachá %1 já é do consumidor %2.").arg(badge, found.rows.first().value(1).toString().trimmed());
    return {};
}

// The fields of the consumer record form, in the order a scripted answer gives them.
const QStringList &recordFields()
{
    // Seven fields. Their positions are shared with fieldWidth's column table and with the
    // argument positions passed to setGravaConsumidor.
    static const QStringList fields{QStringLiteral("Cliente"), QStringLiteral("Código"), QStringLiteral("Nome"),
                                    QStringLiteral("Crachá"), QStringLiteral("Tipo de consumidor"), QStringLiteral("CPF"),
                                    QStringLiteral("Telefone")};
    return fields;
}

// The CONSUMIDOR column each field is stored in, in the same order: a field takes no more than
// its column holds, so the record can always be written, on every kind of base alike.
int fieldWidth(int field)
{
    // Indexed in parallel with recordFields, so field must be 0 to 6.
    static const char *const columns[] = {"CDCLIENTE",  "CDCONSUMIDOR", "NMCONSUMIDOR", "CDIDCONSUMID",
                                          "CDTIPOCONS", "NRCPFRESPCON", "NRTELECONS"};
    return Schema::width(QStringLiteral("CONSUMIDOR"), QString::fromLatin1(columns[field]));
}

std::optional<QStringList> askRecord()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmCadConsumidor"));
    dialog.setWindowTitle(QStringLiteral("Cadastro de consumidor"));
    auto *layout = new QFormLayout(&dialog);
    QList<QLineEdit *> edits;
    for (const QString &label : recordFields()) {
        edits << new QLineEdit(&dialog);
        // The index of the edit just appended. A width of 0 leaves the field unbounded;
        // setMaxLength counts UTF-16 units, and CriaCadConsumidor cuts again in characters.
        if (const int width = fieldWidth(int(edits.size()) - 1); width > 0)
            edits.last()->setMaxLength(width);
        layout->addRow(label, edits.last());
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel gives nullopt, which CriaCadConsumidor treats like a cancelled scripted answer.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList values;
    for (QLineEdit *edit : edits)
        values << edit->text().trimmed();
    return values;
}

} // namespace

ConsumerRegisterAnswer CriaCadConsumidor(const ConsumerRegisterRequest &)
{
    ConsumerRegisterAnswer answer;
    std::optional<QStringList> values;
    // A scripted answer gives its fields separated by ";" in recordFields order; a cancelled one
    // leaves values empty, and nothing is recorded.
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Consumer)) {
        if (!scripted->cancel)
            values = scripted->value.split(QLatin1Char(';'));
    } else if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("cadastro de consumidor sem resposta no roteiro: cancelado"));
    } else {
        values = askRecord();
    }
    if (!values)
        return answer;
    // A short answer is padded: "10;5;Ana" becomes seven values with an empty badge, type, CPF and
    // phone.
    while (values->size() < recordFields().size())
        values->append(QString());
    // A scripted answer is kept as the form's fields keep what is typed into them.
    for (int field = 0; field < values->size(); ++field) {
        QString &value = (*values)[field];
        value = value.trimmed();
        // Parts beyond the seventh are only trimmed. After a cut the text is trimmed again, since
        // the kept prefix can end in a blank.
        if (const int width = field < recordFields().size() ? fieldWidth(field) : 0; width > 0)
            value = Characters::cut(value, width).trimmed();
    }
    const QString &client = values->at(0), &code = values->at(1), &name = values->at(2);
    if (client.isEmpty() || code.isEmpty() || name.isEmpty()) {
        tell(QStringLiteral("Informe o cliente, o código e o nome do consumidor."));
        return answer;
    }
    // A consumer already there stays, and a badge already carried by another one is not given
    // twice (the badge search would find only one of them): both are told plainly.
    if (const QString taken = takenRecord(client, code, values->at(3)); !taken.isEmpty()) {
        HostLog::write(QStringLiteral("cadastro de consumidor %1 recusado: %2").arg(code, taken));
        tell(taken);
        return answer;
    }
    // Recorded on the server as the back office records it. The base holds one consumer a code
    // and one active consumer a badge: another till that recorded either since the check above
    // makes the base refuse this record, which is then told as the check tells it.
    bool keyTaken = false;
    // Badge, consumer type, CPF and phone are values 3 to 6. keyTaken reports whether the base
    // refused the record over a code or badge already held.
    const Variant written = Srv_Kal51000::setGravaConsumidor(client, name, code, values->at(3), QString(), values->at(4),
                                                             QString(), values->at(5), values->at(6), QString(),
                                                             QStringLiteral("SERVIDOR"), QStringLiteral("1"), &keyTaken);
    if (written.isFailure()) {
        HostLog::write(QStringLiteral("cadastro de consumidor %1 recusado: %2").arg(code, written.failureText()));
        if (keyTaken) {
            // The check runs again so the message can name the record that now holds the code or
            // badge. When it still finds nothing, a generic clash message naming both is told.
            const QString taken = takenRecord(client, code, values->at(3));
            tell(taken.isEmpty() ? QStringLiteral("O consumidor %1 não foi cadastrado: o código ou o crachá %2 acaba de "
                                                  "ser cadastrado em outro caixa.")
                                       .arg(code, values->at(3))
                                 : taken);
            return answer;
        }
        // An unknown outcome may have left the record written, so the cashier is told to look the
        // consumer up before trying again. Otherwise the message says whether the server did not
        // answer or refused.
        const QString words = written.failureKind() == FailureKind::OutcomeUnknown
            ? QStringLiteral("O cadastro do consumidor %1 não foi confirmado: o servidor de banco de dados não "
                             "respondeu. Consulte o consumidor antes de cadastrá-lo de novo.")
            : baseDidNotAnswer(written.failureKind())
            ? QStringLiteral("O consumidor %1 não foi cadastrado: o servidor de banco de dados não respondeu.")
            : QStringLiteral("O consumidor %1 não foi cadastrado: a base recusou o registro.");
        Ravuvozozod::tellFailure(words.arg(code), written, Ravuvozozod::Error, QString());
        return answer;
    }
    HostLog::write(QStringLiteral("cadastro de consumidor: %1 %2 (crachá %3)").arg(code, name, values->at(3)));
    // Only a written record sets done; text1 to text3 carry the code, name and badge as cut and
    // trimmed above.
    answer.done = true;
    answer.text1 = code;
    answer.text2 = name;
    answer.text3 = values->at(3);
    return answer;
}

BadgeDialog::BadgeDialog(const QString &prompt, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPesqConsumidor"));
    setWindowTitle(QStringLiteral("Consumidor"));
    auto *layout = new QVBoxLayout(this);
    // An empty prompt falls back to the default badge request.
    auto *message = new QLabel(prompt.isEmpty() ? QStringLiteral("Passe o crachá") : prompt, this);
    message->setObjectName(QStringLiteral("lblMensagem"));
    layout->addWidget(message);
    m_badge = new QLineEdit(this);
    m_badge->setObjectName(QStringLiteral("edtCracha"));
    layout->addWidget(m_badge);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancela"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancela"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return in the badge field accepts the dialog, so a badge ended with Enter needs no click.
    connect(m_badge, &QLineEdit::returnPressed, this, &QDialog::accept);
}

QString BadgeDialog::badge() const
{
    // Blanks around the badge are dropped here; scripted badges reach consumerOfBadge untrimmed,
    // which trims them for the query.
    return m_badge->text().trimmed();
}

} // namespace ConsumerDialog
