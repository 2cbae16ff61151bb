// _delvaron: the library's C++ API bound for Python; delvaron/__init__.py
// builds the module's own face on it. A command runs with the GIL released.
#include "delvaron/delvaron.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace py = pybind11;

// Binds the library as the Python extension `_delvaron`: plain functions that list names and
// figures, and the `_Chain` class. A chain comes from `load`, `read`, `wires` or `copy`, is
// changed through `set`, and is then handed to `run`, `trials` or `picture`. Those three give up
// the GIL for the library call alone and take it back before they build a Python object, so other
// Python threads go on meanwhile. Errors the library throws reach Python as `Error`.
PYBIND11_MODULE(_delvaron, m) {
    m.doc() = "libdelvaron bound for Python; import delvaron instead";
    py::register_exception<delvaron::error>(m, "Error");
    m.def("version", &delvaron::version);
    m.def("values", [] {
        std::vector<std::string> v;
        for (int i = 0; i < delvaron_value_count(); ++i)
            v.push_back(delvaron_value_name(i));
        return v;
    });
    m.def("trial_figures", [] {
        std::vector<std::string> v;
        for (int i = 0; i < delvaron_trial_figure_count(); ++i)
            v.push_back(delvaron_trial_figure_name(i));
        return v;
    });
    m.def("figures", [] {
        std::vector<py::tuple> v;
        for (const delvaron::figure_info &f : delvaron::figures())
            v.push_back(py::make_tuple(f.name, f.key, f.unit));
        return v;
    });
    py::class_<delvaron::chain>(m, "_Chain")
        .def_static("load", &delvaron::chain::load, py::call_guard<py::gil_scoped_release>())
        .def_static("read", &delvaron::chain::read)
        .def_static("wires", &delvaron::chain::wires)
        .def("copy", [](const delvaron::chain &c) { return delvaron::chain(c); })
        .def("devices", &delvaron::chain::devices)
        .def("set", &delvaron::chain::set, py::return_value_policy::reference_internal)
        .def("get", &delvaron::chain::get)
        .def("to_json", &delvaron::chain::to_json)
        .def("to_capture", &delvaron::chain::to_capture)
        .def("figure",
             [](const delvaron::chain &c, const std::string &name) {
                 std::vector<double> v = c.figure(name);
                 // Given no base object, array_t copies the numbers, so the array stays valid once
                 // the vector goes at the end of the lambda.
                 return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
             })
        .def("run",
             [](const delvaron::chain &c, const std::vector<std::string> &options) {
                 // Declared outside the inner block so that it outlives the GIL's release: the
                 // bytes and the tuple made from it are Python objects and need the GIL held.
                 delvaron::output o;
                 {
                     py::gil_scoped_release free;
                     o = c.run(options);
                 }
                 return py::make_tuple(o.status, py::bytes(o.text));
             })
        .def("trials",
             [](const delvaron::chain &c, const std::vector<std::string> &options, long first,
                long count) {
                 const auto figures = static_cast<py::ssize_t>(delvaron_trial_figure_count());
                 // The shape is trials by devices by figures. The library fills this memory
                 // directly, so nothing is copied afterwards.
                 py::array_t<double> a({static_cast<py::ssize_t>(count),
                                        static_cast<py::ssize_t>(c.devices()), figures});
                 double *to = a.mutable_data();
                 // The pointers borrow from options, which must stay unchanged until the call
                 // returns.
                 std::vector<const char *> argv;
                 for (const std::string &o : options)
                     argv.push_back(o.c_str());
                 int st;
                 {
                     py::gil_scoped_release free;
                     st = delvaron_trials(c.handle(), argv.data(), static_cast<int>(argv.size()),
                                          first, count, to);
                 }
                 // Checked once the GIL is held again. pybind11 turns bad_alloc into MemoryError;
                 // another failure becomes Error with the library's message.
                 if (st == DELVARON_NO_MEMORY) throw std::bad_alloc();
                 if (st != DELVARON_OK) throw delvaron::error(st, delvaron_message());
                 return a;
             })
        .def("picture", [](const delvaron::chain &c, const std::string &format) {
            std::string b;
            {
                py::gil_scoped_release free;
                b = c.picture(format);
            }
            return py::bytes(b);
        });
}
