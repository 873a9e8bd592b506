/*
 * Checks how parseProgramOptions and chooseAnswering decide between answering each scan as it
 * arrives and answering once per tick, and the reason they report. Flags beat the two environment
 * variables, and PRECIVOX_ANSWER_IMMEDIATELY=1 beats PRECIVOX_ANSWER_PER_TICK=0. With neither set,
 * the choice follows --headless. Contradictory or unreadable settings throw invalid_argument
 * naming the cause, and ScopedVariable gives each case its own environment and restores it
 * afterwards.
 */
#include "ProgramOptions.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace precivox {
namespace {

// Sets a variable for one case, or leaves it unset, and puts it back afterwards.
class ScopedVariable {
public:
    // Any previous value is copied into a string before the change, because setenv may invalidate
    // the pointer getenv returned.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name))
            previous_ = previous;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Not copyable, so exactly one object restores the variable.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(ProgramOptions, HeadlessAnswersAsScansArriveTheWindowOncePerTick) {
    // Empty values count as unset, as the last case shows, and --answer-per-tick wins over
    // PRECIVOX_ANSWER_IMMEDIATELY=1.
    struct Case {
        std::vector<std::string> arguments;
        const char* immediately; // PRECIVOX_ANSWER_IMMEDIATELY, nullptr: unset
        const char* perTick;     // PRECIVOX_ANSWER_PER_TICK
        bool expected;
        // Must equal the reason chooseAnswering reports, word for word.
        const char* why;
    } cases[] = {
        {{"--headless"}, nullptr, nullptr, true, "the default without a window"},
        {{}, nullptr, nullptr, false, "the window's default"},
        {{"--headless", "--answer-per-tick"}, nullptr, nullptr, false, "--answer-per-tick"},
        {{"--answer-immediately"}, nullptr, nullptr, true, "--answer-immediately"},
        {{"--headless", "--answer-per-tick"}, "1", nullptr, false, "--answer-per-tick"},
        {{"--headless"}, nullptr, "1", false, "PRECIVOX_ANSWER_PER_TICK=1"},
        {{"--headless"}, "0", nullptr, false, "PRECIVOX_ANSWER_IMMEDIATELY=0"},
        {{}, "1", nullptr, true, "PRECIVOX_ANSWER_IMMEDIATELY=1"},
        {{}, "1", "0", true, "PRECIVOX_ANSWER_IMMEDIATELY=1"},
        {{"--headless"}, "", "", true, "the default without a window"},
    };
    for (const auto& c : cases) {
        ScopedVariable immediately(kAnswerImmediatelyVariable, c.immediately);
        ScopedVariable perTick(kAnswerPerTickVariable, c.perTick);
        const auto choice = chooseAnswering(parseProgramOptions(c.arguments));
        EXPECT_EQ(choice.immediately, c.expected) << c.why;
        EXPECT_EQ(choice.why, c.why);
    }
}

TEST(ProgramOptions, AnsweringThatContradictsItselfIsRefusedNamingIt) {
    // Both flags together are refused by parseProgramOptions itself.
    EXPECT_THROW(parseProgramOptions({"--answer-immediately", "--answer-per-tick"}),
                 std::invalid_argument);
    // Setting both variables to "1", or both to "0", asks for opposite modes at once. The field
    // named is a substring the error message must contain.
    struct Case {
        const char* immediately;
        const char* perTick;
        const char* named;
    } cases[] = {
        {"1", "1", "contradict"},
        {"0", "0", "contradict"},
        {"yes", nullptr, "PRECIVOX_ANSWER_IMMEDIATELY value \"yes\""},
        {nullptr, "2", "PRECIVOX_ANSWER_PER_TICK value \"2\""},
    };
    for (const auto& c : cases) {
        ScopedVariable immediately(kAnswerImmediatelyVariable, c.immediately);
        ScopedVariable perTick(kAnswerPerTickVariable, c.perTick);
        try {
            // --headless alone is given, so only the variables can cause the refusal.
            chooseAnswering(parseProgramOptions({"--headless"}));
            ADD_FAILURE() << "accepted " << c.named;
        } catch (const std::invalid_argument& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.named), std::string::npos)
                << refused.what();
        }
    }
}

} // namespace
} // namespace precivox
