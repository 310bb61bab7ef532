/*
 * Thin handles over the settings record: each getter or setter touches one field through record_,
 * and panel_ decides whether CaptureOptions uses the scope or the logic-analyzer rate and trigger.
 */
#include "config/view_options.h"

#include "config/settings.h"

namespace zf {

std::uint32_t CaptureOptions::captureMode() const { return record_->captureMode; }
void CaptureOptions::setCaptureMode(std::uint32_t mode) { record_->captureMode = mode; }

// The Scope panel reads scopeRate; any other panel value reads logicRate.
std::uint32_t CaptureOptions::rate() const {
    return panel_ == CapturePanel::Scope ? record_->scopeRate : record_->logicRate;
}

// The conditional yields the field itself, so the assignment lands in whichever rate the panel
// owns.
void CaptureOptions::setRate(std::uint32_t rate) {
    (panel_ == CapturePanel::Scope ? record_->scopeRate : record_->logicRate) = rate;
}

std::uint32_t CaptureOptions::trigger() const {
    return panel_ == CapturePanel::Scope ? record_->scopeTrigger : record_->logicTrigger;
}

void CaptureOptions::setTrigger(std::uint32_t trigger) {
    (panel_ == CapturePanel::Scope ? record_->scopeTrigger : record_->logicTrigger) = trigger;
}

std::uint32_t ViewOptions::zoom() const { return record_->zoom; }
void ViewOptions::setZoom(std::uint32_t zoom) { record_->zoom = zoom; }
std::uint32_t ViewOptions::channelCount() const { return record_->channelCount; }
int ViewOptions::activeMode() const { return record_->activeMode; }
std::uint32_t ViewOptions::bufferSize() const { return record_->bufferSize; }
// Any nonzero byte reads as true, matching the 0/1 flags makeNewSettings writes.
bool ViewOptions::gridShow() const { return record_->gridShow != 0; }
std::uint32_t ViewOptions::gridPoints() const { return record_->gridPoints; }
bool ViewOptions::timeScale() const { return record_->timeScale != 0; }
bool ViewOptions::showRemarks() const { return record_->showRemarks != 0; }
bool ViewOptions::showDataBits() const { return record_->showDataBits != 0; }

std::uint32_t ViewOptions::color(ColorIndex index) const {
    // Only the first kUsedColors of the 32 stored words are reachable; an index outside them
    // returns 0 without reading the array.
    return index >= 0 && index < kUsedColors ? std::uint32_t{record_->colors[index]} : 0;
}

std::uint32_t ViewOptions::captureMode() const { return record_->captureMode; }
// A temporary CaptureOptions built with this view's panel reuses the same scope or logic choice.
std::uint32_t ViewOptions::sampleRate() const { return CaptureOptions(*record_, panel_).rate(); }

}  // namespace zf
