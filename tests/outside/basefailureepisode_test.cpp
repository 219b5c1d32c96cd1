// One cashier action during which the base fails: the messages about the base are held by the
// kind their failure carries and told once, in words.

#include <outside/basefailureepisode.h>
#include <outside/ravuvozozod.h>

#include <support/fakemessages.h>

#include <gtest/gtest.h>

using Ravuvozozod::BaseFailureEpisode;
using Ravuvozozod::Mensagem;
using Ravuvozozod::tellFailure;

namespace {

const QString silentText = QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde (127.0.0.1): "
                                          "connection refused");

Variant silent(const QString &statement = QString())
{
    return Variant::failure(statement.isEmpty() ? silentText : silentText + " [" + statement + "]",
                            FailureKind::BaseUnreachable);
}

Variant ended()
{
    return Variant::failure(QStringLiteral("[DBNETLIB] A conexão com o servidor de banco de dados caiu (127.0.0.1): "
                                           "terminating connection [acmPromoComb]"),
                            FailureKind::SessionEnded);
}

} // namespace

// During a road the base's failures after the first are not each told: they are held, and the
// road tells one message in their place, with their technical texts as its detail. Other
// messages and questions go through; an inner road joins the outer one.
TEST(BaseFailureEpisode, ARoadHoldsTheBaseFailuresAndTellsOneMessageInTheirPlace)
{
    FakeMessages messages;
    {
        BaseFailureEpisode episode;
        EXPECT_FALSE(episode.held());
        tellFailure(QString(), silent("getPromoCombAux"), 3, "");
        tellFailure("Registro guardado neste caixa.", silent(), 2, "");
        Mensagem("Produto sem preço", "", "N", "N", 3, "", "", 0);
        {
            BaseFailureEpisode inner;
            tellFailure(QString(), silent("getSenhaRandonExist"), 3, "");
            EXPECT_FALSE(inner.tellHeld("dentro", 3, ""));
        }
        EXPECT_TRUE(Mensagem(silentText, "", "N", "S", 1, "", "", 0)) << "a question is asked";
        EXPECT_TRUE(episode.held());
        EXPECT_EQ(episode.heldKind(), FailureKind::BaseUnreachable);
        EXPECT_TRUE(episode.tellHeld("O servidor de banco de dados não responde: a venda não foi gravada.", 3, ""));
        EXPECT_FALSE(episode.tellHeld("de novo", 3, "")) << "told once";
    }
    tellFailure(QString(), silent(), 3, "");
    ASSERT_EQ(messages.count(), 4);
    EXPECT_EQ(messages.calls().at(0).text, QStringLiteral("Produto sem preço"));
    EXPECT_TRUE(messages.calls().at(1).question);
    EXPECT_EQ(messages.calls().at(2).text, QStringLiteral("O servidor de banco de dados não responde: a venda não foi gravada."));
    EXPECT_EQ(messages.calls().at(2).detail,
              QStringList({silentText + " [getPromoCombAux]", silentText, silentText + " [getSenhaRandonExist]"}).join('\n'));
    EXPECT_EQ(messages.calls().at(3).detail, silentText) << "outside an episode each failure is told";
}

// Holding is decided by the failure's kind: a message whose text carries the data layer's mark
// but whose failure is a refused statement is shown, and one whose failure is a base that ended
// the session is held whatever its text.
TEST(BaseFailureEpisode, HoldingIsDecidedByTheKindNotByTheText)
{
    FakeMessages messages;
    BaseFailureEpisode episode;
    tellFailure(QString(), Variant::failure(silentText), 3, "");
    tellFailure(QString(), Variant::failure("sem marca alguma", FailureKind::SessionEnded), 3, "");
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(episode.held());
    EXPECT_EQ(episode.heldKind(), FailureKind::SessionEnded);
    EXPECT_EQ(BaseFailureEpisode::heldSoFar(), 1);
}

// Work that may have been done after all is what the held failures say, whatever else failed
// around it: it is not told as work that was not done.
TEST(BaseFailureEpisode, AnUnknownOutcomeOutweighsABaseAwayAndASessionEnded)
{
    FakeMessages messages;
    BaseFailureEpisode episode;
    tellFailure(QString(), ended(), 3, "");
    tellFailure(QString(), Variant::failure("COMMIT sem resposta", FailureKind::OutcomeUnknown), 3, "");
    tellFailure(QString(), silent(), 3, "");
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(episode.heldKind(), FailureKind::OutcomeUnknown);
    EXPECT_FALSE(BaseFailureEpisode::words(FailureKind::OutcomeUnknown).contains(QStringLiteral("não foi")));
}

// The words of a failure claim only what its kind knows: a base away did nothing; a session
// the base ended, or a COMMIT left unanswered, may have done the work, and the cashier is sent
// to check before trying again.
TEST(BaseFailureEpisode, TheWordsOfEachKindClaimOnlyWhatItKnows)
{
    const struct
    {
        const char *name;
        FailureKind kind;
        bool saysNotDone;
    } cases[] = {
        {"a base away", FailureKind::BaseUnreachable, true},
        {"a session ended", FailureKind::SessionEnded, false},
        {"a commit unanswered", FailureKind::OutcomeUnknown, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString words = BaseFailureEpisode::words(c.kind);
        EXPECT_EQ(words.contains(QStringLiteral("não foi feito")), c.saysNotDone) << words.toStdString();
        EXPECT_EQ(words.contains(QStringLiteral("confira antes de tentar de novo")), !c.saysNotDone) << words.toStdString();
    }
}

// A road that reset the sale has told why; a held message with words of its own (a record kept
// on the till) is then told as it was, the raw failures around it are not.
TEST(BaseFailureEpisode, ARoadCanTellItsFirstWordedMessageAsItWas)
{
    FakeMessages messages;
    {
        BaseFailureEpisode episode;
        tellFailure(QString(), silent("getPromoCombAux"), 3, "");
        tellFailure("Registro guardado neste caixa.", silent(), 2, "");
        tellFailure("Outro registro guardado.", silent(), 2, "");
        EXPECT_TRUE(episode.tellFirstWordedOr("genérica", 3, "002"));
    }
    {
        BaseFailureEpisode episode;
        tellFailure(QString(), silent(), 3, "");
        EXPECT_TRUE(episode.tellFirstWordedOr("genérica", 3, "002")) << "no worded one: the given text";
    }
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.calls().at(0).text, QStringLiteral("Registro guardado neste caixa."));
    EXPECT_EQ(messages.calls().at(0).detail, silentText);
    EXPECT_EQ(messages.calls().at(0).kind, 2);
    EXPECT_EQ(messages.calls().at(1).text, QStringLiteral("genérica"));
}

// A whole cashier action: what is held when it ends is told once, in words by the held kind,
// which claim nothing about a sale; after a road of the action told its message, what the
// base fails later in the same action is not told again.
TEST(BaseFailureEpisode, AnActionTellsWhatIsLeftOnceByItsKindAndNeverTwice)
{
    using Span = BaseFailureEpisode::Span;
    const struct
    {
        const char *name;
        Variant failure;
        FailureKind told;
    } cases[] = {
        {"a session ended", ended(), FailureKind::SessionEnded},
        {"a base away", silent(), FailureKind::BaseUnreachable},
        {"a commit unanswered", Variant::failure(silentText, FailureKind::OutcomeUnknown), FailureKind::OutcomeUnknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessages messages;
        {
            BaseFailureEpisode action(Span::Action);
            tellFailure(QString(), c.failure, 3, "");
            tellFailure(QString(), c.failure, 3, "");
            EXPECT_TRUE(action.tellFirstWordedOr(QString(), 3, "002"));
        }
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.calls().first().text, BaseFailureEpisode::words(c.told));
        EXPECT_FALSE(messages.calls().first().text.contains("na tela")) << "no claim about a sale";
    }

    FakeMessages messages;
    {
        BaseFailureEpisode action(Span::Action);
        {
            BaseFailureEpisode road;
            tellFailure(QString(), silent("setNumeroNFCe"), 3, "");
            EXPECT_FALSE(action.tellHeld(QString(), 3, "")) << "a road of the action is open";
            EXPECT_TRUE(road.tellHeld("A venda não foi gravada.", 3, ""));
        }
        tellFailure(QString(), ended(), 3, "");
        EXPECT_EQ(BaseFailureEpisode::heldSoFar(), 2);
        EXPECT_FALSE(action.tellFirstWordedOr(QString(), 3, ""));
    }
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.calls().first().text, QStringLiteral("A venda não foi gravada."));
}
