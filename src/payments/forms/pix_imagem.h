#pragma once
// The picture of a PIX code: the module matrix of TPix drawn one pixel per module, stretched to 400 x 400 without
// smoothing and written as a BMP file.
#include <QByteArray>

#include "payments/pix.h"

// The BMP bytes; TPix's refusals (a key too long, the dynamic code) pass through.
QByteArray GerarQrCode(const TPix& pix);
