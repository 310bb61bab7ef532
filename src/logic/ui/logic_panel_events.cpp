// The Logic page's decoded events: the annotation rows under the waveform's channels, the jump
// to an event from a click or a Log line, and Edit > Search.
#include <QLayout>
#include <QShortcut>

#include "logic/ui/annotation_strip.h"
#include "logic/ui/event_search_bar.h"
#include "logic/ui/logic_panel.h"
#include "logic/ui/waveform_widget.h"
#include "session/workbench.h"

namespace zf {

// The strip reads the view start and zoom through this function at each use, so it follows
// scrolling and zooming without being told.
void LogicPanel::buildEventViews(QLayout* column) {
    annotations_ = new AnnotationStrip(
        decoded_,
        [this] {
            return AnnotationView{workbench_.viewState.viewStart,
                                  logicWaveformModel(workbench_).zoom()};
        },
        this);
    // A click on an event selects its samples and brings them into view.
    annotations_->eventClicked = [this](const EventRef& r) {
        const DecoderEvent& e = decoded_.event(r);
        showSpan({e.start, e.end});
    };
    searchBar_ = new EventSearchBar(this);
    searchBar_->queryChanged = [this] { runSearch(); };
    searchBar_->step = [this](bool forward) { searchStep(forward); };
    // The rows lie in the waveform under its channels, and draw from its view at each paint.
    waveform_->setBelowRows(annotations_);
    column->addWidget(searchBar_);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    // WidgetWithChildrenShortcut: F3 works while the panel or any child of it, the view or the
    // search box, has the focus, and not from other pages.
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] { searchStep(true); });
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, this, [this] { searchStep(false); });
}

void LogicPanel::decoderRan(std::size_t logOffset, bool append) {
    const DecoderState& st = workbench_.decoders;
    const ChipEntry* entry = st.catalogue.entry(workbench_.settings.chipIndex);
    // Without a catalogue entry for the chosen chip nothing is added.
    if (!entry) return;
    const SettingsRecord& s = workbench_.settings;
    // A dump's text is the memory image, which no event printed.
    std::vector<std::uint32_t> textEnds;
    // In dump mode textEnds stays empty, so no Log byte maps back to an event.
    if (!st.run.dumpMode) textEnds = st.eventTextEnds;
    // The sample change count goes in with the run so followCapture can later tell whether the
    // samples changed since.
    decoded_.add(
        DecodedRun(entry->name, eventSourceKind(st.baseDecoder, entry->decoder), st.run.sampleRate,
                   st.events, std::move(textEnds),
                   EventViews{s.viewHex != 0, s.viewDec != 0, s.viewAscii != 0, s.viewBin != 0},
                   logOffset),
        append, workbench_.logicBuffer.sampleChangeCount());
    decodedChanged();
}

void LogicPanel::clearDecoded() {
    decoded_.clear();
    decodedChanged();
}

void LogicPanel::followCapture() {
    if (decoded_.follow(workbench_.logicBuffer.sampleChangeCount())) decodedChanged();
}

void LogicPanel::decodedChanged() {
    // Matches point into the old runs, so the search and its current match are reset before
    // anything reads them.
    search_ = EventSearch();
    currentMatch_.reset();
    annotations_->runsChanged();
    waveform_->doLayout();
    waveform_->update();
    // A hidden bar searches when it opens instead.
    if (searchBar_->isVisible()) runSearch();
}

std::optional<std::pair<EventRef, SampleSpan>> LogicPanel::logLine(std::size_t begin,
                                                                   std::size_t end) {
    // followCapture first, so a Log line from a run over since-changed samples finds no event.
    followCapture();
    return decoded_.logLine(begin, end);
}

void LogicPanel::showSpan(SampleSpan span) {
    WaveformModel m = logicWaveformModel(workbench_);
    ViewState& v = workbench_.viewState;
    zf::setCursor(m, span.first);
    // span.last is inclusive, so the selection ends one past it; widened to 64 bits so last + 1
    // cannot wrap.
    zf::setSelection(m, span.first, std::int64_t{span.last} + 1);
    // Given the current start, the visible width and the largest start, this returns the start
    // that brings the span into view.
    v.viewStart = viewStartToShow(v.viewStart, v.visibleSamples, v.maxStart, span);
    waveform_->captureChanged();
    annotations_->update();
    showCursor();
    showMeasure();
}

void LogicPanel::openSearch() {
    followCapture();
    searchBar_->open();
    runSearch();
}

void LogicPanel::runSearch() {
    search_.run(decoded_, searchBar_->query());
    currentMatch_.reset();
    // Counts with no match chosen yet.
    searchBar_->showCount(search_.countText(std::nullopt));
}

void LogicPanel::searchStep(bool forward) {
    followCapture();
    // F3 on a hidden bar shows it and runs the query before stepping.
    if (!searchBar_->isVisible()) {
        searchBar_->show();
        runSearch();
    }
    const std::uint32_t cursor = workbench_.viewState.cursorPos;
    // i indexes matches(), or is empty when there is no match in that direction.
    const auto i =
        forward ? search_.next(cursor, currentMatch_) : search_.previous(cursor, currentMatch_);
    // An empty result clears the current match too.
    currentMatch_ = i;
    searchBar_->showCount(search_.countText(i));
    if (!i) return;
    const DecoderEvent& e = decoded_.event(search_.matches()[*i]);
    showSpan({e.start, e.end});
}

}  // namespace zf
