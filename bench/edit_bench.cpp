// The edit box of a shown main form with a long text in it, beside a plain QLineEdit set up as
// the box once was (no maximum length, the same place, font and border). Every step is driven by
// keys, as a user would, and timed through the repaint it causes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "bench/proc_memory.h"
#include "main_window/main_form.h"
#include "platform/vcl/qt/qt_widgetset.h"

namespace {

// Mixed scripts, a combining mark, a surrogate pair, U+00A0 and a line break.
QString MixedText(qsizetype n) {
  const QString pattern = QString::fromUtf16(
      u"TestStr2 \u00E9\u00DF\u03B1\u03A3\u0436 \u6F22\u5B57\u304B e\u0301 \U0001F600\u00A0"
      u"\u05E9\u05DC\r\n42! ");
  QString text;
  text.reserve(n);
  while (text.size() < n) {
    text += pattern;
  }
  text.truncate(n);
  return text;
}

// One word of letters, as long as the text.
QString OneWord(qsizetype n) {
  const QString letters = QStringLiteral("abcdefghij");
  QString text;
  text.reserve(n);
  while (text.size() < n) {
    text += letters;
  }
  text.truncate(n);
  return text;
}

enum class TVariant { EditBox, PlainLineEdit };

struct TFixture {
  explicit TFixture(TVariant variant) {
    form = std::make_unique<TForm1>(nullptr);
    form->AfterConstruction();
    form->Show();
    box = WidgetOf(*form->Edit1);
    if (variant == TVariant::PlainLineEdit) {
      auto* plain = new QLineEdit(box->parentWidget());
      plain->setMaxLength(std::numeric_limits<int>::max());
      plain->setFont(box->font());
      plain->setStyleSheet(QStringLiteral(
          "QLineEdit { border: 1px solid palette(shadow); background: palette(base); }"));
      plain->setGeometry(box->geometry());
      box->hide();
      plain->show();
      box = plain;
    }
    box->setFocus();
    QApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(box, key, modifiers);
  }
  void Paste(const QString& text) const {
    QApplication::clipboard()->setText(text);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
  }
  void Repaint() const { box->repaint(); }
  std::unique_ptr<TForm1> form;
  QWidget* box = nullptr;
};

TVariant VariantOf(const benchmark::State& state) {
  return static_cast<TVariant>(state.range(1));
}

void BM_Paste(benchmark::State& state) {
  const QString text = MixedText(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<TFixture>(VariantOf(state));
    QApplication::clipboard()->setText(text);
    state.ResumeTiming();
    f->Key(Qt::Key_A, Qt::ControlModifier);
    f->Key(Qt::Key_V, Qt::ControlModifier);
    f->Repaint();
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}

// A step repeated with the text in the box; each iteration is one key and its repaint.
template <class Step>
void WithText(benchmark::State& state, Step step) {
  TFixture f(VariantOf(state));
  f.Paste(MixedText(state.range(0)));
  f.Repaint();
  int i = 0;
  for (auto _ : state) {
    step(f, i++);
    f.Repaint();
  }
}

void BM_TypeChar(benchmark::State& state) {
  WithText(state, [](TFixture& f, int i) {
    if (i == 0) {
      f.Key(Qt::Key_End);
    }
    QTest::keyClick(f.box, 'x');
  });
}

// A key typed at the end of a text of one kind of unit; each iteration is the key and its
// repaint. The box's direction comes from the first strong character: letters have one at the
// start, digits none.
void TypeInto(benchmark::State& state, QChar unit, char key) {
  TFixture f(VariantOf(state));
  f.Paste(QString(state.range(0), unit));
  f.Key(Qt::Key_End);
  f.Repaint();
  for (auto _ : state) {
    QTest::keyClick(f.box, key);
    f.Repaint();
  }
}

void BM_TypeIntoDigits(benchmark::State& state) {
  TypeInto(state, u'7', '1');
}

void BM_TypeIntoLetters(benchmark::State& state) {
  TypeInto(state, u'a', 'x');
}

void BM_HomeEnd(benchmark::State& state) {
  WithText(state, [](TFixture& f, int i) { f.Key(i % 2 ? Qt::Key_Home : Qt::Key_End); });
}

void BM_WordMove(benchmark::State& state) {
  WithText(state, [](TFixture& f, int i) {
    if (i == 0) {
      f.Key(Qt::Key_End);
    }
    f.Key(i % 2 ? Qt::Key_Right : Qt::Key_Left, Qt::ControlModifier);
  });
}

// A blink repaints the caret; the whole box repainted is the most one can cost.
void BM_Blink(benchmark::State& state) {
  WithText(state, [](TFixture&, int) {});
}

void BM_Copy(benchmark::State& state) {
  WithText(state, [](TFixture& f, int) {
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Key(Qt::Key_C, Qt::ControlModifier);
  });
}

// Steps through one word as long as the text: a word step reads the whole word, so these cost
// what that scan costs. Each iteration is the step and its repaint; putting the caret back
// between them is not timed.
template <class Setup, class Step>
void WithWord(benchmark::State& state, Setup setup, Step step) {
  TFixture f(VariantOf(state));
  f.Paste(OneWord(state.range(0)));
  f.Repaint();
  for (auto _ : state) {
    state.PauseTiming();
    setup(f);
    f.Repaint();
    QApplication::processEvents();
    state.ResumeTiming();
    step(f);
    f.Repaint();
  }
}

void BM_LongWordLeft(benchmark::State& state) {
  WithWord(
      state, [](TFixture& f) { f.Key(Qt::Key_End); },
      [](TFixture& f) { f.Key(Qt::Key_Left, Qt::ControlModifier); });
}

void BM_LongWordRight(benchmark::State& state) {
  WithWord(
      state, [](TFixture& f) { f.Key(Qt::Key_Home); },
      [](TFixture& f) { f.Key(Qt::Key_Right, Qt::ControlModifier); });
}

void BM_LongWordDoubleClick(benchmark::State& state) {
  WithWord(
      state, [](TFixture& f) { f.Key(Qt::Key_End); },
      [](TFixture& f) { QTest::mouseDClick(f.box, Qt::LeftButton, {}, f.box->rect().center()); });
}

void BM_LongWordDelete(benchmark::State& state) {
  WithWord(
      state,
      [](TFixture& f) {
        if (f.box->property("wordDeleted").toBool()) {
          f.Key(Qt::Key_Z, Qt::ControlModifier);
        }
        f.Key(Qt::Key_End);
      },
      [](TFixture& f) {
        f.Key(Qt::Key_Backspace, Qt::ControlModifier);
        f.box->setProperty("wordDeleted", true);
      });
}

// Each step beside the plain line edit at each size; the plain line edit takes seconds a step at
// 10^7, so it gets fewer iterations.
void RegisterSteps() {
  using TStep = void (*)(benchmark::State&);
  const std::pair<const char*, TStep> steps[] = {{"Paste", BM_Paste},     {"TypeChar", BM_TypeChar},
                                                 {"HomeEnd", BM_HomeEnd}, {"WordMove", BM_WordMove},
                                                 {"Blink", BM_Blink},     {"Copy", BM_Copy}};
  for (const auto& [name, step] : steps) {
    for (const TVariant variant : {TVariant::EditBox, TVariant::PlainLineEdit}) {
      for (const int n : {100000, 1000000, 10000000}) {
        const bool plain = variant == TVariant::PlainLineEdit;
        const std::string full =
            std::string(name) + (plain ? "/PlainLineEdit/" : "/EditBox/") + std::to_string(n);
        benchmark::RegisterBenchmark(full.c_str(), step)
            ->Args({n, static_cast<int>(variant)})
            ->Iterations(plain ? (n >= 10000000 ? 1 : 3) : 20)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  // The box alone, at 10^7: the plain line edit's cost there is its own copy of the text.
  for (const auto& [name, step] :
       {std::pair<const char*, TStep>{"TypeIntoDigits", BM_TypeIntoDigits},
        std::pair<const char*, TStep>{"TypeIntoLetters", BM_TypeIntoLetters}}) {
    benchmark::RegisterBenchmark((std::string(name) + "/EditBox/10000000").c_str(), step)
        ->Args({10000000, static_cast<int>(TVariant::EditBox)})
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  // The plain line edit takes minutes for these at 10^7, so it runs them up to 10^6.
  const std::pair<const char*, TStep> wordSteps[] = {
      {"LongWordLeft", BM_LongWordLeft},
      {"LongWordRight", BM_LongWordRight},
      {"LongWordDoubleClick", BM_LongWordDoubleClick},
      {"LongWordDelete", BM_LongWordDelete}};
  for (const auto& [name, step] : wordSteps) {
    for (const TVariant variant : {TVariant::EditBox, TVariant::PlainLineEdit}) {
      const bool plain = variant == TVariant::PlainLineEdit;
      for (const int n : {100000, 1000000, 10000000}) {
        if (plain && n >= 10000000) {
          continue;
        }
        const std::string full =
            std::string(name) + (plain ? "/PlainLineEdit/" : "/EditBox/") + std::to_string(n);
        benchmark::RegisterBenchmark(full.c_str(), step)
            ->Args({n, static_cast<int>(variant)})
            ->Iterations(plain ? 3 : 20)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
}

// What the box adds for a pasted text, in a process of its own: the peak while pasting, typing
// and moving, with the clipboard's copy of the text (2 bytes a unit), and what stays resident
// once the clipboard is emptied. Prints "variant n peak_bytes_per_unit
// kept_bytes_per_unit".
int Memory(const std::string& name, qsizetype n) {
  if (name != "EditBox" && name != "PlainLineEdit") {
    std::fprintf(stderr, "--memory: unknown variant '%s' (EditBox or PlainLineEdit)\n",
                 name.c_str());
    return 2;
  }
  TFixture f(name == "EditBox" ? TVariant::EditBox : TVariant::PlainLineEdit);
  f.Paste(MixedText(100));  // code and tables paged in on first use are not counted
  f.Repaint();
  if (!ResetPeakMemory()) {
    std::fprintf(stderr, "--memory: cannot reset the peak through /proc/self/clear_refs\n");
    return 1;
  }
  const long before = StatusKiB("VmRSS");
  QApplication::clipboard()->setText(MixedText(n));  // the clipboard's copy alone
  f.Key(Qt::Key_A, Qt::ControlModifier);
  f.Key(Qt::Key_V, Qt::ControlModifier);
  f.Repaint();
  f.Key(Qt::Key_Home);
  QTest::keyClick(f.box, 'x');
  f.Key(Qt::Key_End);
  f.Repaint();
  const long peak = StatusKiB("VmHWM");
  // What the box shares with the clipboard is the box's own once the clipboard lets go.
  QApplication::clipboard()->clear();
  const long after = StatusKiB("VmRSS");
  const auto perUnit = [n](long kib) { return static_cast<double>(kib) * 1024.0 / double(n); };
  std::printf("%s %lld %.1f %.1f\n", name.c_str(), static_cast<long long>(n),
              perUnit(peak - before), perUnit(after - before));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallQtWidgetSet();
  if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
    return Memory(argv[2], std::stoll(argv[3]));
  }
  RegisterSteps();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
