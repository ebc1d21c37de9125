#include <cmath>

#include "core/io/import/ImportModel.h"
#include "core/model/MeterMap.h"

namespace kv {

bool pickupMeter(double ticks, uint8_t* numerator, uint8_t* denominator) {
    struct Unit {
        double ticks;
        uint8_t denominator;
    };
    static const Unit kUnits[] = {{960, 4}, {480, 8}, {240, 16}, {120, 32}};
    for (const Unit& u : kUnits) {
        const double q = ticks / u.ticks;
        const double n = std::round(q);
        if (std::fabs(q - n) < 1e-6 && n != 0 && n >= 1 && n <= 99 && isMeterValid(uint32_t(n), u.denominator)) {
            *numerator = uint8_t(n);
            *denominator = u.denominator;
            return true;
        }
    }
    return false;
}

bool applyPickupBar(ImportScore* model) {
    if (model->bars.count < 2) return false;
    ImportBar& first = model->bars[0];
    const double x = first.contentLength;
    if (!(x > 0) || !(x < double(first.numerator) * 3840.0 / double(first.denominator) - 1e-6)) return false;
    uint8_t num = 0;
    uint8_t den = 0;
    if (!pickupMeter(x, &num, &den)) return false;
    first.numerator = num;
    first.denominator = den;
    model->pickup = 1;
    return true;
}

}  // namespace kv
