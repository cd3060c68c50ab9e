// Baseline JPEG encoding with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace tracemap::tools {

// Encodes the picture as a baseline JFIF JPEG: 8 bits per sample, three YCbCr components,
// every component sampled at full resolution (no chroma subsampling).
// Returns std::nullopt and sets *error when libjpeg reports a failure.
std::optional<QByteArray> encodeBaselineJpeg(const QImage& image, int quality, QString* error);

} // namespace tracemap::tools
