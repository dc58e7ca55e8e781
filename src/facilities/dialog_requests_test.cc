/*
 * Checks the dialog request helpers. It covers how a message box's arguments are read or refused,
 * which buttons each dialog command gets and what answer a click gives. It also covers how a save
 * dialog's starting path is read and how a chosen path becomes the answer, with paths that are not
 * UTF-8 text refused.
 */
#include "facilities/dialog_requests.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(MessageRequest, ReadsTheBoxAndItsAnswer) {
  const std::string ask = "plugin:dialog|ask";
  // The buttons are passed in rather than read from the arguments; kind takes one of the three
  // names that the refusal text lists.
  auto full = read_message_request(
      ArgReader(ask, {{"message", "Supprimer ?"}, {"title", "Données"}, {"kind", "warning"}}),
      MessageButtons::kYesNo);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->message, "Supprimer ?");
  EXPECT_EQ(full->title, "Données");
  EXPECT_EQ(full->kind, MessageKind::kWarning);
  // A null title reads as no title, and a missing kind falls back to info.
  auto plain = read_message_request(ArgReader(ask, {{"message", "x"}, {"title", nullptr}}),
                                    MessageButtons::kOk);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->title.has_value());
  EXPECT_EQ(plain->kind, MessageKind::kInfo);

  // Each reason is matched as a substring of the error, so the error may carry more around it,
  // such as the key or the command name.
  const std::pair<Json, const char*> refused[] = {
      {Json::object(), "command plugin:dialog|ask missing required key message"},
      {{{"message", 1}}, "invalid type: integer `1`, expected a string"},
      {{{"message", "x"}, {"title", false}}, "invalid type: boolean `false`, expected a string"},
      {{{"message", "x"}, {"kind", "fatal"}},
       "invalid type: string \"fatal\", expected \"info\", \"warning\" or \"error\""},
  };
  for (const auto& [args, why] : refused) {
    auto r = read_message_request(ArgReader(ask, args), MessageButtons::kYesNo);
    ASSERT_FALSE(r.ok()) << args;
    EXPECT_NE(r.error().find(why), std::string::npos) << r.error();
  }

  // Only the three message commands map to buttons; any other dialog command, such as open, gives
  // no value.
  EXPECT_EQ(message_buttons("plugin:dialog|message"), MessageButtons::kOk);
  EXPECT_EQ(message_buttons("plugin:dialog|ask"), MessageButtons::kYesNo);
  EXPECT_EQ(message_buttons("plugin:dialog|confirm"), MessageButtons::kOkCancel);
  EXPECT_FALSE(message_buttons("plugin:dialog|open").has_value());
  // An OK-only box answers null whatever was clicked, while the two-button boxes answer the click
  // as a boolean.
  EXPECT_EQ(message_answer(MessageButtons::kOk, true), nullptr);
  EXPECT_EQ(message_answer(MessageButtons::kYesNo, false), false);
  EXPECT_EQ(message_answer(MessageButtons::kOkCancel, true), true);
}

TEST(SaveDialog, ReadsTheStartingPath) {
  EXPECT_EQ(*read_default_path(Json::parse(R"({"defaultPath": "/d/rapport.csv"})")),
            "/d/rapport.csv");
  // A null document, an empty object and a null defaultPath all read as no starting path.
  for (const char* none : {"null", "{}", R"({"defaultPath": null})"})
    EXPECT_FALSE(read_default_path(Json::parse(none))->has_value()) << none;
  auto wrong = read_default_path(Json::parse(R"({"defaultPath": 1})"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "defaultPath: invalid type: integer `1`, expected a string");
  // The string is built with an explicit length so that it keeps its NUL byte, and a path holding
  // one is refused.
  EXPECT_FALSE(read_default_path(Json{{"defaultPath", std::string("a\0b", 3)}}).ok());
}

TEST(FileDialogAnswer, APathThatIsNoTextIsRefusedWithItsName) {
  EXPECT_EQ(*chosen_path_answer(std::nullopt), nullptr);
  EXPECT_EQ(*chosen_path_answer("/home/u/café.qvp"), "/home/u/café.qvp");
  // A path whose bytes are not valid UTF-8 is refused, and the message shows the bad byte as a hex
  // escape so that the message itself stays text.
  auto refused = chosen_path_answer("/home/u/caf\xe9.qvp");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "le chemin du fichier choisi n'est pas du texte UTF-8 et ne peut pas être transmis : "
            "/home/u/caf\\xE9.qvp");
}

}  // namespace
}  // namespace quorvel
