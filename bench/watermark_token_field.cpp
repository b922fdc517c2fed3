// The text watermark editor's token field: rebuilding it with 50 tokens between texts (what
// happens when a preset or an undo gives the stage a new text), and the same text stored back
// into the stage after an edit.
#include "BenchMain.h"
#include "app/panels/MCStagePanels.h"
#include "app/panels/MCWatermarkTextPanel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// 50 tokens of every kind in turn, with a short text between each two.
QVariantList fiftyTokens()
{
    QVariantList elements;
    for (int i = 0; i < 50; ++i) {
        const quint64 kind = MCWatermarkTextTokenKindFirst + quint64(i) % MCWatermarkTextTokenKindLast;
        elements.append(MCWatermarkText::element(
            MCWatermarkTextToken::itemWithKind(kind, MCWatermarkTokenInsertionSettings(kind))));
        elements.append(QStringLiteral(" · "));
    }
    return elements;
}

struct Editor
{
    std::shared_ptr<MCConvertWatermarkText> stage = std::make_shared<MCConvertWatermarkText>();
    MCConvertStageWatermarkTextViewController panel{stage};
    Editor()
    {
        panel.view()->resize(340, int(panel.preferredHeight()));
        panel.view()->show();
        QApplication::processEvents();
    }
};

void BM_RebuildTokenFieldWithFiftyTokens(benchmark::State &state)
{
    Editor editor;
    const QVariantList text = fiftyTokens();
    const QVariantList other = {QStringLiteral("©")};
    for (auto _ : state) {
        editor.stage->setTokens(text);
        benchmark::DoNotOptimize(editor.panel.tokenField()->objectValue());
        state.PauseTiming();
        editor.stage->setTokens(other);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_RebuildTokenFieldWithFiftyTokens)->Unit(benchmark::kMicrosecond);

void BM_StoreFiftyTokensAfterAnEdit(benchmark::State &state)
{
    Editor editor;
    editor.stage->setTokens(fiftyTokens());
    for (auto _ : state) {
        editor.panel.storeTokens();
        benchmark::DoNotOptimize(editor.stage->tokens());
    }
}
BENCHMARK(BM_StoreFiftyTokensAfterAnEdit)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLON_BENCHMARK_MAIN_WITH_GUI_APPLICATION()
