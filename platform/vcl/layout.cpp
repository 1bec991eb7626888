#include "layout.h"

#include <map>
#include <memory>

// The text takes the form "name:3:5: message", with line before column.
ELayoutError::ELayoutError(std::string_view File, int Line, int Column, std::string_view Message)
    : Exception(std::string(File) + ":" + std::to_string(Line) + ":" + std::to_string(Column) +
                ": " + std::string(Message)),
      FLine(Line),
      FColumn(Column) {}

namespace {

// Line and Column mark the name, for unknown properties; Value carries its own position, for bad
// values.
struct TProperty {
  std::string Name;
  int Line = 0;
  int Column = 0;
  TLayoutValue Value;
};

struct TObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  int NameColumn = 0;
  int ClassColumn = 0;
  std::vector<TProperty> Properties;
  std::vector<TObjectNode> Children;
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentPart(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A recursive-descent reader over UTF-8 text; columns count characters, from 1.
class TParser {
 public:
  TParser(std::string_view Text, std::string_view File) : FText(Text), FFile(File) {}

  // One root object is allowed, with nothing but blanks and comments around it.
  TObjectNode ParseRoot() {
    SkipBlank();
    TObjectNode root = ParseObject();
    SkipBlank();
    if (!AtEnd()) {
      Fail("text after the final 'end'");
    }
    return root;
  }

 private:
  std::string_view FText;
  std::string_view FFile;
  std::size_t FPos = 0;
  int FLine = 1;
  int FColumn = 1;

  // Bounds the recursion of ParseObject, and through the tree that of BuildChild. The root counts
  // as 1, so 64 levels pass and the 65th fails.
  static constexpr int kMaxDepth = 64;
  int FDepth = 0;

  [[noreturn]] void Fail(std::string_view Message) const { FailAt(FLine, FColumn, Message); }
  [[noreturn]] void FailAt(int Line, int Column, std::string_view Message) const {
    throw ELayoutError(FFile, Line, Column, Message);
  }

  bool AtEnd() const { return FPos >= FText.size(); }
  // Past the end this gives '\0', which belongs to no character class here, so the scanning loops
  // stop without a test of their own.
  char Peek(std::size_t Ahead = 0) const {
    return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : '\0';
  }
  // Must not be called at the end. UTF-8 continuation bytes (10xxxxxx) leave the column alone, so
  // a two-byte letter takes two calls but counts as one column.
  void Advance() {
    const char c = FText[FPos++];
    if (c == '\n') {
      ++FLine;
      FColumn = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++FColumn;
    }
  }

  void SkipBlank() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        Advance();
      } else if (c == '/' && Peek(1) == '/') {
        while (!AtEnd() && Peek() != '\n') {
          Advance();
        }
      } else {
        return;
      }
    }
  }

  // Skips blanks itself, so a caller that wants the word's position has to skip them first and
  // then note it.
  std::string ReadIdent(std::string_view What) {
    SkipBlank();
    if (!IsIdentStart(Peek())) {
      Fail("expected " + std::string(What) + Found());
    }
    std::string ident;
    while (IsIdentPart(Peek())) {
      ident += Peek();
      Advance();
    }
    return ident;
  }

  std::string Found() const {
    if (AtEnd()) {
      return ", found the end of the layout";
    }
    const char c = Peek();
    if (c == '\n' || c == '\r') {
      return ", found the end of the line";
    }
    // Such a byte is not quoted, as one byte out of a UTF-8 sequence would make the message
    // invalid text.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
      return ", found a character that cannot begin one";
    }
    return ", found '" + std::string(1, c) + "'";
  }

  void Expect(char c, std::string_view What) {
    SkipBlank();
    if (Peek() != c) {
      Fail("expected " + std::string(What) + Found());
    }
    Advance();
  }

  // True when the next word is Word (and not a longer identifier).
  bool AtWord(std::string_view Word) const {
    if (FText.substr(FPos, Word.size()) != Word) {
      return false;
    }
    // Looks one character past the word, so "ended" is not taken for "end".
    return !IsIdentPart(FPos + Word.size() < FText.size() ? FText[FPos + Word.size()] : '\0');
  }

  TObjectNode ParseObject() {
    if (++FDepth > kMaxDepth) {
      Fail("objects nested too deeply");
    }
    SkipBlank();
    TObjectNode node;
    node.Line = FLine;
    if (!AtWord("object")) {
      Fail("expected 'object'" + Found());
    }
    for (std::size_t i = 0; i < 6; ++i) {
      Advance();
    }
    SkipBlank();
    node.NameColumn = FColumn;
    node.Name = ReadIdent("a component name");
    Expect(':', "':' after the component name");
    SkipBlank();
    node.ClassColumn = FColumn;
    node.ClassName = ReadIdent("a class name");
    for (;;) {
      SkipBlank();
      // "end" and "object" are tested before properties, so neither can serve as a property name.
      if (AtWord("end")) {
        Advance(), Advance(), Advance();
        break;
      }
      if (AtWord("object")) {
        node.Children.push_back(ParseObject());
        continue;
      }
      if (!node.Children.empty() && IsIdentStart(Peek())) {
        Fail("a property must come before the nested objects");
      }
      // A missing 'end' surfaces here too: at the end of the text ReadIdent fails, so the loop
      // cannot run on.
      node.Properties.push_back(ParseProperty());
    }
    // Not undone when a parse error is thrown, which is fine for a parser that is dropped after
    // one text.
    --FDepth;
    return node;
  }

  TProperty ParseProperty() {
    SkipBlank();
    TProperty p;
    p.Line = FLine;
    p.Column = FColumn;
    p.Name = ReadIdent("a property name or 'end'");
    // A dotted name such as Font.Height is kept as one string; splitting it is up to the component
    // that receives it.
    while (Peek() == '.') {
      Advance();
      p.Name += '.';
      p.Name += ReadIdent("a property name after '.'");
    }
    Expect('=', "'=' after '" + p.Name + "'");
    p.Value = ParseValue();
    // SkipSpaces leaves the line break in place, so a second property on the same line is caught
    // by the test below.
    SkipSpaces();
    if (!AtEnd() && Peek() != '\n') {
      Fail("expected the end of the line after the value" + Found());
    }
    return p;
  }

  // Blanks and a comment up to the end of the line, which stays.
  void SkipSpaces() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r') {
      Advance();
    }
    if (Peek() == '/' && Peek(1) == '/') {
      while (!AtEnd() && Peek() != '\n') {
        Advance();
      }
    }
  }

  // The first character alone decides the kind of value.
  TLayoutValue ParseValue() {
    SkipSpaces();
    TLayoutValue v;
    v.Line = FLine;
    v.Column = FColumn;
    const char c = Peek();
    if (c == '-' || c == '+' || c == '$' || IsDigit(c)) {
      v.Kind = TLayoutValue::vkInteger;
      v.Integer = ParseInteger();
    } else if (c == '\'' || c == '#') {
      v.Kind = TLayoutValue::vkString;
      v.String = ParseString();
    } else if (c == '[') {
      v.Kind = TLayoutValue::vkSet;
      v.Set = ParseSet();
    } else if (IsIdentStart(c)) {
      v.Kind = TLayoutValue::vkIdent;
      v.Ident = ReadIdent("a value");
    } else {
      Fail("expected a value" + Found());
    }
    return v;
  }

  std::int64_t ParseInteger() {
    const int line = FLine;
    const int column = FColumn;
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      Advance();
    }
    const bool hex = Peek() == '$';
    if (hex) {
      Advance();
    }
    const auto digit = [&](char d) { return hex ? IsHexDigit(d) : IsDigit(d); };
    if (!digit(Peek())) {
      Fail("expected a digit" + Found());
    }
    // Tested after each digit, so value is at most 2^40 before the next step and even times 16
    // stays far inside 64 bits.
    constexpr std::int64_t kLimit = std::int64_t{1} << 40;
    std::int64_t value = 0;
    while (digit(Peek())) {
      const char d = Peek();
      // Setting bit 0x20 turns capitals into small letters: 'B' becomes 'b', so n is 1 + 10 = 11,
      // and $1B gives 16 + 11 = 27.
      const int n = IsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
      value = value * (hex ? 16 : 10) + n;
      if (value > kLimit) {
        FailAt(line, column, "integer out of range");
      }
      Advance();
    }
    // Rejects "1.5" and "12ab" here, rather than leaving the remainder to a less clear error
    // later.
    if (IsIdentPart(Peek()) || Peek() == '.') {
      Fail("expected the end of the number" + Found());
    }
    return negative ? -value : value;
  }

  // 'quoted' pieces ('' is a quote), #code pieces and '+' between them, across lines.
  UnicodeString ParseString() {
    UnicodeString out;
    for (;;) {
      if (Peek() == '\'') {
        const int line = FLine;
        const int column = FColumn;
        Advance();
        // Collects bytes and converts them once the quote closes, so that multi-byte characters
        // reach FromUtf8 whole.
        std::string piece;
        for (;;) {
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') {
            FailAt(line, column, "unterminated string");
          }
          if (Peek() == '\'') {
            Advance();
            // A second quote directly after the first falls through and is added as text: 'it''s'
            // yields it's. Anything else means the first one closed the piece.
            if (Peek() != '\'') {
              break;
            }
          }
          piece += Peek();
          Advance();
        }
        out += FromUtf8(piece);
      } else if (Peek() == '#') {
        const int line = FLine;
        const int column = FColumn;
        Advance();
        const std::int64_t code = ParseInteger();
        // Each code is one UTF-16 unit, so a character above 65535 takes two codes, a surrogate
        // pair. ParseInteger also accepts a sign, hence the test for negatives.
        if (code < 0 || code > 0xFFFF) {
          FailAt(line, column, "character code out of range (0 to 65535)");
        }
        out.push_back(static_cast<char16_t>(code));
      } else {
        break;
      }
      // A '+' joins the next piece, which may stand on the next line.
      const std::size_t pos = FPos;
      const int line = FLine;
      const int column = FColumn;
      // Crosses line breaks, so a piece that starts the next line is joined even without a '+'.
      SkipBlank();
      if (Peek() == '+') {
        Advance();
        SkipBlank();
        if (Peek() != '\'' && Peek() != '#') {
          Fail("expected a string after '+'" + Found());
        }
      } else if (Peek() != '\'' && Peek() != '#') {
        // No piece follows, so the blanks are given back; otherwise the line break would be gone
        // when ParseProperty checks for it.
        FPos = pos, FLine = line, FColumn = column;
        break;
      }
    }
    return out;
  }

  std::vector<std::string> ParseSet() {
    Advance();  // [
    std::vector<std::string> elements;
    SkipBlank();
    if (Peek() == ']') {
      Advance();
      return elements;
    }
    for (;;) {
      // An element is required after each comma, so "[a,]" fails. Repeated names are kept, and the
      // set may span lines.
      elements.push_back(ReadIdent("a set element"));
      SkipBlank();
      if (Peek() == ']') {
        Advance();
        return elements;
      }
      Expect(',', "',' or ']' in a set");
    }
  }
};

std::map<std::string, TComponentFactory, std::less<>>& Registry() {
  // Created on first use, so classes can be registered during static initialisation. The
  // transparent std::less<> lets FindClass search by string_view without making a string.
  static std::map<std::string, TComponentFactory, std::less<>> registry;
  return registry;
}

class TBuilder {
 public:
  TBuilder(TComponent& Root, TLayoutBinder& Binder, std::string_view File)
      : FRoot(Root), FBinder(Binder), FFile(File) {}

  // The class must match exactly before the root is changed. Unbound fields can be judged only
  // after the whole tree has been built.
  void Build(const TObjectNode& Node) {
    if (Node.ClassName != FRoot.ClassName()) {
      throw ELayoutError(FFile, Node.Line, Node.ClassColumn,
                         "the layout is of class '" + Node.ClassName + "', the form is a " +
                             std::string(FRoot.ClassName()));
    }
    FRoot.SetName(Node.Name);
    Apply(FRoot, Node);
    for (const TObjectNode& child : Node.Children) {
      BuildChild(child, FRoot);
    }
    if (const auto unbound = FBinder.UnboundFields(); !unbound.empty()) {
      throw ELayoutError(FFile, Node.Line, Node.NameColumn,
                         "no component in the layout for the field '" + unbound.front() + "' of " +
                             std::string(FRoot.ClassName()));
    }
  }

  // Components built so far, to be destroyed when the layout fails.
  std::vector<std::unique_ptr<TComponent>> Created;

 private:
  TComponent& FRoot;
  TLayoutBinder& FBinder;
  std::string_view FFile;

  void BuildChild(const TObjectNode& Node, TComponent& Parent) {
    const TComponentFactory factory = FindClass(Node.ClassName);
    if (!factory) {
      throw ELayoutError(FFile, Node.Line, Node.ClassColumn,
                         "unknown class '" + Node.ClassName + "'");
    }
    if (FRoot.FindComponent(Node.Name)) {
      throw ELayoutError(FFile, Node.Line, Node.NameColumn,
                         "a second component named '" + Node.Name + "'");
    }
    Created.reserve(Created.size() + 1);  // so the component made is always in it
    TComponent* component = factory(&FRoot);
    Created.emplace_back(component);
    component->SetName(Node.Name);
    if (!component->SetParentComponent(Parent)) {
      throw ELayoutError(FFile, Node.Line, Node.NameColumn,
                         "'" + Parent.Name() + "' cannot hold the control '" + Node.Name + "'");
    }
    try {
      FBinder.BindField(Node.Name, *component);
    } catch (const EPropertyValue& e) {
      throw ELayoutError(FFile, Node.Line, Node.NameColumn, e.what());
    }
    Apply(*component, Node);
    for (const TObjectNode& child : Node.Children) {
      BuildChild(child, *component);
    }
  }

  // Applies properties in the order of the text. A false result is reported at the name and an
  // EPropertyValue at the value; other exceptions pass through unchanged.
  void Apply(TComponent& Component, const TObjectNode& Node) {
    for (const TProperty& p : Node.Properties) {
      bool known = false;
      try {
        known = Component.SetProperty(p.Name, p.Value, FBinder);
      } catch (const EPropertyValue& e) {
        throw ELayoutError(FFile, p.Value.Line, p.Value.Column,
                           "bad value for '" + p.Name + "' of " +
                               std::string(Component.ClassName()) + ": " + e.what());
      }
      if (!known) {
        throw ELayoutError(
            FFile, p.Line, p.Column,
            "unknown property '" + p.Name + "' of " + std::string(Component.ClassName()));
      }
    }
  }
};

}  // namespace

void ReadLayout(TComponent& Root, TLayoutBinder& Binder, std::string_view Text,
                std::string_view File) {
  // The whole text is parsed before the root is touched, so a syntax error leaves the form as it
  // was.
  const TObjectNode node = TParser(Text, File).ParseRoot();
  TBuilder builder(Root, Binder, File);
  struct TLoadingRoot {
    TComponent& Root;
    // Runs on failure too. Being declared after the builder, it clears the flag before Created
    // destroys the components.
    ~TLoadingRoot() { Root.SetLoading(false); }
  } loading{Root};
  Root.SetLoading(true);
  builder.Build(node);  // on failure, Created destroys every component built
  // Created lists parents ahead of their children, so Loaded runs in that order and comes to the
  // root last. If one throws, the components not yet released are destroyed with the builder.
  for (auto& component : builder.Created) {
    component->SetLoading(false);
    component->Loaded();
    component.release();  // the root owns it now
  }
  Root.SetLoading(false);
  Root.Loaded();
}

void RegisterClass(std::string_view Name, TComponentFactory Factory) {
  // A later registration under the same name replaces the earlier one, so registering twice is
  // allowed, as happens when each TForm constructor registers the standard controls.
  Registry().insert_or_assign(std::string(Name), Factory);
}

TComponentFactory FindClass(std::string_view Name) {
  const auto& registry = Registry();
  const auto it = registry.find(Name);
  // Null stands for an unknown class, which BuildChild reports at the class name.
  return it == registry.end() ? nullptr : it->second;
}
