#include "convert/EncodingParams.h"

QString VolumeToStr(int percent)
{
    return QString::number(percent / 100.0, 'f', 2);
}
