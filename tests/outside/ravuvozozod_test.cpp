/*
 * Checks how Ravuvozozod shows messages and failures, with FakeMessages standing in for the
 * window: it records each message as a call (text, detail, kind, default answer, scheme, whether
 * it was a question, the answer) and answers questions from a script or a fixed answer. Mensagem
 * and tellFailure go through it directly, and MensagemMetodo reports a failed result through it.
 * buildMessageBox, isQuestion and MontaRodapeGeral are checked without it, the footer with
 * Clock::setNow pinning the date.
 */
#include <outside/ravuvozozod.h>
#include <runtime/clock.h>
#include <runtime/datapacket.h>

#include <support/fakemessages.h>

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using Ravuvozozod::Mensagem;
using Ravuvozozod::MensagemMetodo;

TEST(Ravuvozozod, MensagemRecordsAndAnswersQuestionsOnly)
{
    FakeMessages messages;
    // The two scripted answers go to the first two questions in order; the question after them
    // gets its default answer, as the comment below says.
    messages.script({true, false});
    EXPECT_TRUE(Mensagem("Deseja pesar novamente?", "", "N", "S", 1, "", "002", 0));
    // Kind 1 makes this a question even with default "N", so the script's second answer, false,
    // comes back.
    EXPECT_FALSE(Mensagem("Confirma?", "", "N", "N", 1, "", "002", 0));
    // A question by its default answer "S" with kind 0; the script is used up: its default.
    EXPECT_TRUE(Mensagem("Mensagem do operador", "", "N", "S", 0, "", "", 0));
    // Errors and notices ask nothing and answer false.
    EXPECT_FALSE(Mensagem("Produto não cadastrado", "detalhe", "N", "N", 3, "", "002", 0));
    EXPECT_FALSE(Mensagem("Gaveta aberta", "", "N", "N", 2, "", "002", 0));
    // Its result is not checked, only how the unknown kind 9 is recorded.
    Mensagem("Tipo desconhecido", "", "N", "N", 9, "", "", 0);
    EXPECT_EQ(messages.calls().last().kind, 0); // shown as information

    // Every Mensagem is recorded, question or not: six calls, so index 3 is the kind-3 error and
    // index 2 the kind-0 question answered by its default.
    ASSERT_EQ(messages.count(), 6);
    const FakeMessages::Call &error = messages.calls().at(3);
    EXPECT_EQ(error.text, QStringLiteral("Produto não cadastrado"));
    EXPECT_EQ(error.detail, QStringLiteral("detalhe"));
    EXPECT_EQ(error.kind, 3);
    EXPECT_EQ(error.defaultAnswer, QStringLiteral("N"));
    EXPECT_EQ(error.scheme, QStringLiteral("002"));
    EXPECT_FALSE(error.question);
    EXPECT_TRUE(messages.calls().at(2).question);
}

TEST(Ravuvozozod, FakeRestoresThePreviousWindow)
{
    // The outer fake is installed first; the inner one takes the calls while it lives, and once it
    // is destroyed they go to the outer one again.
    FakeMessages outer;
    {
        FakeMessages inner;
        // Every question is answered true, with no script needed.
        inner.answerAlways(true);
        Mensagem("dentro", "", "N", "N", 1, "", "", 0);
        EXPECT_EQ(inner.count(), 1);
        EXPECT_TRUE(inner.calls().first().answer);
    }
    Mensagem("fora", "", "N", "N", 1, "", "", 0);
    EXPECT_EQ(outer.texts(), QStringList{QStringLiteral("fora")});
    // The outer fake has no script, so this kind-1 question with default "N" is answered false:
    // the inner fake's fixed answer did not carry over.
    EXPECT_FALSE(outer.calls().first().answer);
}

TEST(Ravuvozozod, MensagemMetodoReportsAFailureAndHandsBackNothing)
{
    FakeMessages messages;
    // The value is preset so the test shows that a reported failure empties it rather than leaving
    // the old content.
    Variant value = QStringLiteral("stale");
    // With the reporting flag true, the failure is shown once as kind 3, and false comes back.
    const bool usable = MensagemMetodo(Variant::failure(QStringLiteral("ORA-00942: tabela não existe")),
                                       true, 0, "getProdRefil", "Cli_Kal51000", "001-0001", "002",
                                       value);
    EXPECT_FALSE(usable);
    EXPECT_TRUE(value.isEmpty());
    ASSERT_EQ(messages.count(), 1);
    const FakeMessages::Call &call = messages.calls().first();
    EXPECT_EQ(call.text, QStringLiteral("ORA-00942: tabela não existe"));
    EXPECT_EQ(call.kind, 3);
    // The detail carries the method, unit and context given to the call, so the message says where
    // the failure came from.
    EXPECT_TRUE(call.detail.contains(QStringLiteral("getProdRefil")));
    EXPECT_TRUE(call.detail.contains(QStringLiteral("Cli_Kal51000")));
    EXPECT_TRUE(call.detail.contains(QStringLiteral("001-0001")));
    EXPECT_EQ(call.scheme, QStringLiteral("002"));
}

TEST(Ravuvozozod, MensagemMetodoHandsBackAValueUnchanged)
{
    FakeMessages messages;
    DataPacket packet;
    packet.fields = {{QStringLiteral("CDPRODUTO"), FieldType::String, 10}};
    packet.rows = {{Variant("0101")}};
    // A packet, a string, a bool, an empty value and a number: none is a failure, so each comes
    // back equal and nothing is shown.
    const Variant results[] = {Variant(packet), Variant("0101"), Variant(true), Variant(),
                               Variant(12.5)};
    for (const Variant &result : results) {
        Variant value;
        EXPECT_TRUE(MensagemMetodo(result, true, 0, "m", "Cli_Kal51000", "", "", value));
        // describe(result) names which of the values did not come back equal.
        EXPECT_EQ(value, result) << describe(result).toStdString();
    }
    EXPECT_EQ(messages.count(), 0);
}

TEST(Ravuvozozod, UnreportedFailureIsHandedBackSilently)
{
    FakeMessages messages;
    Variant value;
    const Variant failure = Variant::failure(QStringLiteral("sem conexão"));
    // With the reporting flag false, nothing is shown, false comes back, and the failure itself is
    // handed back in the value.
    EXPECT_FALSE(MensagemMetodo(failure, false, 0, "GetCodigoBarra", "Cli_Kal51000", "789", "", value));
    EXPECT_EQ(value, failure);
    EXPECT_EQ(messages.count(), 0);
}

TEST(Ravuvozozod, DefaultWindowHasPtBrButtonsAndTheDefaultAnswerFocused)
{
    // Only the fields the box reads are set.
    Ravuvozozod::MessageRequest question;
    question.text = QStringLiteral("Confirma?");
    question.detail = QStringLiteral("detalhe");
    question.kind = Ravuvozozod::Question;
    question.question = true;
    question.defaultAnswer = QStringLiteral("N");
    auto box = Ravuvozozod::buildMessageBox(question);
    auto *yes = box->findChild<QPushButton *>(QStringLiteral("btnSim"));
    auto *no = box->findChild<QPushButton *>(QStringLiteral("btnNao"));
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->text(), QStringLiteral("Sim"));
    EXPECT_EQ(no->text(), QStringLiteral("Não"));
    // Default answer "N" makes Não the default button; "S" below moves it to Sim.
    EXPECT_EQ(box->defaultButton(), no);
    EXPECT_EQ(box->informativeText(), QStringLiteral("detalhe"));
    EXPECT_EQ(box->icon(), QMessageBox::Question);

    question.defaultAnswer = QStringLiteral("S");
    box = Ravuvozozod::buildMessageBox(question);
    EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton *>(QStringLiteral("btnSim")));

    // An error request gets only an OK button as default, no Sim, and the critical icon.
    Ravuvozozod::MessageRequest error;
    error.text = QStringLiteral("Erro");
    error.kind = Ravuvozozod::Error;
    box = Ravuvozozod::buildMessageBox(error);
    auto *ok = box->findChild<QPushButton *>(QStringLiteral("btnOK"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(box->defaultButton(), ok);
    EXPECT_EQ(box->findChild<QPushButton *>(QStringLiteral("btnSim")), nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
}

TEST(Ravuvozozod, QuestionByKindOrDefaultAnswer)
{
    // Kind 1 is a question whatever its default, and kind 0 is one with default "S"; kinds 3 and 2
    // with "N" or an empty default are not.
    EXPECT_TRUE(Ravuvozozod::isQuestion(1, "N"));
    EXPECT_TRUE(Ravuvozozod::isQuestion(0, "S"));
    EXPECT_FALSE(Ravuvozozod::isQuestion(3, "N"));
    EXPECT_FALSE(Ravuvozozod::isQuestion(2, ""));
}

TEST(Ravuvozozod, FooterNamesScreenVersionPrinterAndDate)
{
    // The clock is pinned so the footer's date is known: 5 March 2024 shows as 05/03/2024.
    Clock::setNow([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); });
    EXPECT_EQ(Ravuvozozod::MontaRodapeGeral(true, "KAL51000", "S"),
              QStringLiteral("KAL51000 | VendaCons 0.1 | ECF | 05/03/2024"));
    // With the first argument false and "N", the footer stops after the screen and the version.
    EXPECT_EQ(Ravuvozozod::MontaRodapeGeral(false, "KAL51000", "N"),
              QStringLiteral("KAL51000 | VendaCons 0.1"));
    // Resets the clock so later tests read the real time.
    Clock::setNow({});
}

// A failure is told by its kind: a base that ended the session or did not answer in words that
// say so and claim nothing of a sale, its own text in the detail after the caller's; any other
// failure with its own text. A caller's own words stand, the failure's text in the detail.
TEST(Ravuvozozod, AFailureIsToldInWordsByItsKindWithItsOwnTextInTheDetail)
{
    const QString lost = QStringLiteral("[DBNETLIB] A conexão com o servidor de banco de dados caiu (127.0.0.1): "
                                        "terminating connection. A próxima operação conecta de novo. [adqProduto]");
    const QString silent = QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde (127.0.0.1): "
                                          "connection refused");
    const QString context = QStringLiteral("Método: getProduto - Unidade: Cli_Kal51000 - Contexto: 01");
    // Each case gives the caller's words or none, the failure with its kind, and the main line and
    // detail expected.
    const struct
    {
        const char *name;
        QString words; // the caller's, or empty
        Variant failure;
        QString shown;
        QString shownDetail;
    } cases[] = {
        {"session ended", "", Variant::failure(lost, FailureKind::SessionEnded),
         Ravuvozozod::BaseFailureEpisode::words(FailureKind::SessionEnded), context + "\n" + lost},
        {"base away", "", Variant::failure(silent, FailureKind::BaseUnreachable),
         Ravuvozozod::BaseFailureEpisode::words(FailureKind::BaseUnreachable), context + "\n" + silent},
        {"the caller's words", "Venda não gravada.", Variant::failure(silent, FailureKind::BaseUnreachable),
         "Venda não gravada.", silent},
        {"a statement the base refused", "", Variant::failure("Tabela VENDA bloqueada"), "Tabela VENDA bloqueada",
         context},
    };
    // A fresh fake per case, so each case counts exactly one call.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessages messages;
        Variant value;
        // Without the caller's words the failure goes through MensagemMetodo, whose detail starts
        // with the context line, e.g. context + "\n" + lost; with the caller's words tellFailure
        // puts only the failure's text in the detail.
        if (c.words.isEmpty())
            EXPECT_FALSE(MensagemMetodo(c.failure, true, 0, "getProduto", "Cli_Kal51000", "01", "", value));
        else
            Ravuvozozod::tellFailure(c.words, c.failure, 3, "");
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.calls().first().text, c.shown);
        EXPECT_EQ(messages.calls().first().detail, c.shownDetail);
        // Neither the technical mark nor any claim about a sale may reach the main line in any
        // case.
        EXPECT_FALSE(messages.calls().first().text.contains("DBNETLIB"));
        EXPECT_FALSE(messages.calls().first().text.contains("na tela")) << "no claim about a sale";
    }
}

// The words are chosen by the kind the failure carries, never by its text: a text that reads
// like a lost connection but comes as a refused statement is shown as it is. A text that still
// carries the data layer's technical mark as plain text keeps the mark out of the main line.
TEST(Ravuvozozod, TheKindDecidesTheWordsNotTheText)
{
    const QString looksLost = QStringLiteral("A conexão com o servidor de banco de dados caiu");
    FakeMessages messages;
    // No kind given: the text is shown as it is, though it reads like a lost connection.
    Ravuvozozod::tellFailure(QString(), Variant::failure(looksLost), 3, "");
    // The kind BaseUnreachable brings its standard words, and the statement's own text moves to
    // the detail.
    Ravuvozozod::tellFailure(QString(), Variant::failure("violação de chave", FailureKind::BaseUnreachable), 3, "");
    // Here the mark sits inside plain text: the main line keeps what comes before "[DBNETLIB]",
    // and the detail gets the rest from the mark on, as the last check shows.
    Mensagem("Venda não gravada: [DBNETLIB] O servidor de banco de dados não responde (x)", "", "N", "N", 3, "", "", 0);
    ASSERT_EQ(messages.count(), 3);
    EXPECT_EQ(messages.calls().at(0).text, looksLost);
    EXPECT_EQ(messages.calls().at(1).text, Ravuvozozod::BaseFailureEpisode::words(FailureKind::BaseUnreachable));
    EXPECT_EQ(messages.calls().at(1).detail, QStringLiteral("violação de chave"));
    EXPECT_TRUE(messages.calls().at(2).text.startsWith("Venda não gravada: "));
    EXPECT_FALSE(messages.calls().at(2).text.contains("DBNETLIB"));
    EXPECT_EQ(messages.calls().at(2).detail, QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde (x)"));
}
