/*
 * Finds the meter a line names by its leading three letters, and gives a model's lowercase word.
 */
#include "common/meter_model.hpp"

#include "common/text_numbers.hpp"

namespace vantrel {

meter_model model_named_by(std::string_view line, letter_case letters)
{
    const auto starts = [&](std::string_view word) {
        return letters == letter_case::exact ? line.substr(0, word.size()) == word
                                             : text::starts_with_nocase(line, word);
    };
    if (starts("IXO"))
        return meter_model::ixo;
    if (starts("EQA"))
        return meter_model::eqa;
    return meter_model::unknown;
}

std::string_view model_word(meter_model model)
{
    // Every model other than ixo, unknown included, is written as eqa.
    return model == meter_model::ixo ? "ixo" : "eqa";
}

} // namespace vantrel
