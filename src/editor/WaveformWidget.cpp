/*
 * Keeps the strip index it is given; nothing else is set up here.
 */
#include "WaveformWidget.h"

WaveformWidget::WaveformWidget (int strip) : stripIndex (strip) {}

WaveformWidget::~WaveformWidget() = default;
