/*
 * Describes how an export's numbers were made and writes an export file in the format chosen.
 * describe_processing reads the data set's correction settings into labelled provenance lines. For
 * a processed input file it states only that the file's own corrections were not applied again.
 * write_export sends CSV and SeaBASS text through a whole_file stream and hands NetCDF to an
 * outside writer by path. In each case the file is committed only after writing returns, so a
 * throw leaves commit uncalled. A processed format is refused here.
 */
#include "export/export_content.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/text_numbers.hpp"
#include "dataset/ixo_data.hpp"
#include "export/csv_writer.hpp"
#include "export/product.hpp"
#include "export/seabass_writer.hpp"

#include <filesystem>

namespace vantrel {

namespace {

std::string applied(bool on)
{
    return on ? "applied" : "not applied";
}

std::string temperature_text(const IXO_Data& ds)
{
    switch (ds.temp_source) {
    case temperature_source::ctd:
        return "CTD";
    case temperature_source::onboard:
        return "the meter's own sensor";
    case temperature_source::constant:
        break;
    }
    // The constant source, and any value not listed, describes the constant temperature in C.
    return "constant " + text::general(ds.const_temp) + " C";
}

std::string scattering_text(const IXO_Data& ds)
{
    if (!ds.apply_scat)
        return "none";
    // Only baseline and proportional state the reference wavelengths; fixed does not use them.
    const std::string reference = ", reference a " + text::general(ds.scat_ref_a_wl) + " nm and c " +
                                  text::general(ds.scat_ref_c_wl) + " nm";
    switch (ds.scat_method) {
    case scattering_method::baseline:
        return "baseline (a at the reference subtracted)" + reference;
    case scattering_method::proportional:
        return "proportional (a at the reference scaled by b over b at the reference)" + reference;
    case scattering_method::fixed:
        return "fixed (14 % of b subtracted)";
    case scattering_method::none:
        break;
    }
    // Scattering switched on with scattering_method::none still reads "none".
    return "none";
}

std::string bins_text(const IXO_Data& ds, const binning& bins)
{
    const std::string statistic = bins.statistic == bin_statistic::median ? "median" : "mean";
    const std::string per_bin = "; per bin the " + statistic +
                                " of the records' values (NaN left out), their sample standard deviation "
                                "and the count of records";
    if (bins.kind == bin_kind::time)
        return text::general(bins.size) + " s time bins" + per_bin;
    // Depth bins of 2 dbar on the upcast with CTD pressure read "2 dbar depth bins of the upcast,
    // pressure from the CTD", followed by the per-bin text.
    const char* part = bins.cast == cast_part::down ? "downcast"
                       : bins.cast == cast_part::up ? "upcast"
                                                    : "cast";
    return text::general(bins.size) + " dbar depth bins of the " + part + ", pressure from " +
           (ds.ctd_merged ? "the CTD" : "the meter's pressure column") + per_bin;
}

} // namespace

std::vector<provenance_line> describe_processing(const IXO_Data& ds, const binning& bins)
{
    std::vector<provenance_line> lines;
    const auto add = [&lines](const char* attribute, const char* label, std::string value) {
        lines.push_back({attribute, label, std::move(value)});
    };
    // The CTD file's name is given only when a merge happened; otherwise the value is "none".
    add("vantrel_ctd_file", "CTD file", ds.ctd_merged ? ds.ctd_file_data.file_name : "none");
    // A processed input gets no calibration, temperature, salinity, blank or scattering lines.
    if (ds.processed_file) {
        add("vantrel_corrections", "corrections", "those of the processed input file, not applied again");
    } else {
        add("vantrel_factory_calibration_temperature", "factory calibration temperature",
            text::general(ds.factory_cal_temp) + " C");
        add("vantrel_temperature", "temperature", temperature_text(ds));
        add("vantrel_salinity", "salinity",
            ds.saln_source == salinity_source::ctd ? "CTD"
                                                   : "constant " + text::general(ds.const_saln) + " psu");
        add("vantrel_temperature_correction", "temperature correction", applied(ds.apply_temp));
        add("vantrel_salinity_correction", "salinity correction", applied(ds.apply_saln));
        add("vantrel_water_blank", "water blank subtraction",
            ds.apply_water ? "applied, " + ds.water_file + ", water calibration temperature " +
                                 text::general(ds.water_cal_temp) + " C"
                           : "not applied");
        add("vantrel_scattering_correction", "scattering correction", scattering_text(ds));
    }
    // The bins line is added only when records are binned.
    if (bins.kind != bin_kind::none)
        add("vantrel_bins", "bins", bins_text(ds, bins));
    return lines;
}

void write_export(const std::string& path, export_format format, const export_content& content,
                  const netcdf_writer& netcdf, const work_sharing& sharing)
{
    switch (format) {
    case export_format::csv: {
        // The CSV is written into the stream, then committed; an exception from write_csv skips
        // commit().
        file_output::whole_file file(path);
        write_csv(file.stream(), content, sharing);
        file.commit();
        return;
    }
    case export_format::seabass: {
        // The header is built before the file is opened, so a header that throws stops the export
        // before any file is opened.
        const std::string header = seabass_header(content, std::filesystem::path(path).filename().string());
        file_output::whole_file file(path);
        file.stream() << header;
        write_seabass_data(file.stream(), content, sharing);
        file.commit();
        return;
    }
    case export_format::netcdf: {
        // An empty std::function means the build has no NetCDF backend.
        if (!netcdf)
            throw error("This build of the program writes no NetCDF: the NetCDF library was missing when it "
                        "was built.");
        const product_dataset product = netcdf_product(content);
        file_output::whole_file file(path, file_output::open_failed, false);
        // The backend writes to the temporary path itself rather than to a stream; commit()
        // follows only when it returns.
        netcdf(product, file.temporary());
        file.commit();
        return;
    }
    case export_format::processed:
        break;
    }
    // The processed format, and any value not listed, is refused with an error.
    throw error("The processed file is written from the data set, not from an export.");
}

std::string instrument_of(const IXO_Data& ds)
{
    switch (ds.model) {
    case meter_model::ixo:
        return "Ixo meter, serial " + std::to_string(ds.serial_number);
    case meter_model::eqa:
        return "Eqa meter, serial " + std::to_string(ds.serial_number);
    // Models other than ixo and eqa, meter_model::unknown among them, are described as a processed
    // data file.
    default:
        break;
    }
    return "processed data file";
}

} // namespace vantrel
