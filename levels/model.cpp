/*
 * Hands the reports the worksheet's results straight from sheet_results().
 */
#include "levels/model.h"

results read_model() {
    return sheet_results();
}
