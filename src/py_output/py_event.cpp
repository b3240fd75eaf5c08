/*
 * Turns a finished schedule into Python objects. schedule_list is the way in: it asks event_types
 * for the classes, which are made on the first call and shared afterwards, and wraps each
 * ScheduleEvent in an instance of the matching event class. An event object stores plain numbers
 * only; reading _0, indexing or iterating builds a new payload object from them, whose getters
 * make Python ints on each read. Python code can also build an event from a payload through
 * event_new, which copies the numbers back. Slots that can fail run inside guard, so C++ failures
 * reach Python as exceptions.
 */
#include <Python.h>

#include "py_output/py_event.hpp"

#include "error.hpp"
#include "py_output/arguments.hpp"
#include "py_output/convert.hpp"
#include "py_output/py_error.hpp"
#include "py_output/py_output.hpp"
#include "py_output/py_ref.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace ambling_heron {
namespace {

// The variants of PyEvent, in its declared order (ScheduleEvent declares Work, Travel, Wait).
enum class EventKind : std::size_t { work = 0, wait = 1, travel = 2 };

constexpr std::size_t kind_count = 3;

// What an event and its payload hold: plain values, no references to Python objects.
struct EventValue {
    EventKind kind = EventKind::work;
    std::size_t location = 0;  // Work only
    std::uint64_t start = 0;   // Unix seconds, as Python sees them
    std::uint64_t end = 0;
};

// new_object and value_of reach the value of events and payloads alike through this struct, so a
// field added to one struct ahead of value must be added to the other as well.
struct PyEventObject {
    PyObject_HEAD
    EventValue value;
};

// PyWork, PyWait and PyTravel share one layout.
struct PyPayloadObject {
    PyObject_HEAD
    EventValue value;
};

// Both arrays are indexed by EventKind. The pointers own nothing here; event_types gives up its
// references to the classes so that they stay valid.
struct EventTypes {
    PyTypeObject* event = nullptr;
    std::array<PyTypeObject*, kind_count> variants{};
    std::array<PyTypeObject*, kind_count> payloads{};
};

// Created once per process under the interpreter lock and kept for its life.
EventTypes types;
// Set only after types is filled; until then the pointers in types are null.
bool types_ready = false;

const EventTypes& event_types();

// What sets the three kinds apart, in PyEvent's declared order.
struct Kind {
    const char* variant;       // the event class
    const char* variant_spec;  // its full name
    // "{class}(_0)\n--\n\n", which Python turns into __doc__ "" and __text_signature__ "(_0)".
    const char* variant_doc;
    const char* attribute;  // PyEvent's class attribute holding the event class
    const char* payload;    // the payload class
    const char* payload_spec;
};

// Row order must follow the EventKind values, since index_of picks the row: kinds[1] has to
// describe wait.
constexpr std::array<Kind, kind_count> kinds = {{
    {"PyEvent_Work",
     "builtins.PyEvent_Work",
     "PyEvent_Work(_0)\n--\n\n",
     "Work",
     "PyWork",
     "builtins.PyWork"},
    {"PyEvent_Wait",
     "builtins.PyEvent_Wait",
     "PyEvent_Wait(_0)\n--\n\n",
     "Wait",
     "PyWait",
     "builtins.PyWait"},
    {"PyEvent_Travel",
     "builtins.PyEvent_Travel",
     "PyEvent_Travel(_0)\n--\n\n",
     "Travel",
     "PyTravel",
     "builtins.PyTravel"},
}};

std::size_t index_of(EventKind kind) {
    return static_cast<std::size_t>(kind);
}

// An instance of a heap type owns a reference to its type, which has to be given back here or the
// count would grow with every object. The type is read first because self is gone after tp_free.
void dealloc(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The conversion wraps modulo 2^64, so one second before the epoch, -1, becomes
// 18446744073709551615.
std::uint64_t unix_bits(Instant t) {
    return static_cast<std::uint64_t>(t.unix_seconds());
}

// The kind is chosen by the alternative's type, not by the variant's index: ScheduleEvent has
// travel at 1, where EventKind has wait.
EventValue event_value(const ScheduleEvent& event) {
    return std::visit(
        [](const auto& e) -> EventValue {
            using Event = std::decay_t<decltype(e)>;
            const std::uint64_t start = unix_bits(e.window.start);
            const std::uint64_t end = unix_bits(e.window.end);
            if constexpr (std::is_same_v<Event, WorkEvent>) {
                return EventValue{EventKind::work, e.location, start, end};
            } else if constexpr (std::is_same_v<Event, WaitEvent>) {
                return EventValue{EventKind::wait, 0, start, end};
            } else {
                return EventValue{EventKind::travel, 0, start, end};
            }
        },
        event);
}

// Allocates directly and so goes round tp_new, which for the payload classes only refuses. A
// failed allocation throws PyErrorSet through check.
PyRef new_object(PyTypeObject* type, const EventValue& value) {
    PyRef self{check(type->tp_alloc(type, 0))};
    // Both object kinds share the layout of PyEventObject.
    reinterpret_cast<PyEventObject*>(self.get())->value = value;
    return self;
}

// Casts without any check: self must be an instance of one of the event variants or payload
// classes. The reference lives only as long as self does.
const EventValue& value_of(PyObject* self) {
    return reinterpret_cast<PyEventObject*>(self)->value;
}

PyRef new_payload(const EventValue& value) {
    return new_object(event_types().payloads[index_of(value.kind)], value);
}

// --- payload classes -------------------------------------------------------------------------

PyObject* get_location(PyObject* self, void*) {
    return guard<PyObject*>(nullptr,
                            [&] { return check(PyLong_FromSize_t(value_of(self).location)); });
}

// PyTuple_Pack takes references of its own, so start and end can drop theirs on return.
PyObject* get_window(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&] {
        const EventValue& value = value_of(self);
        const PyRef start = unsigned_int(value.start);
        const PyRef end = unsigned_int(value.end);
        return check(PyTuple_Pack(2, start.get(), end.get()));
    });
}

// The null setters make the attributes read-only, and the row of nulls ends the table.
PyGetSetDef work_getset[] = {
    {"location", get_location, nullptr, "", nullptr},
    {"window", get_window, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef window_getset[] = {
    {"window", get_window, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot work_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_getset, work_getset},
    {0, nullptr},
};

PyType_Slot window_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_getset, window_getset},
    {0, nullptr},
};

// Work payloads also have a location.
PyRef create_payload(std::size_t k) {
    // The immutable flag can be given at creation because payload classes get no attributes
    // afterwards, unlike the event classes.
    PyType_Spec spec = {kinds[k].payload_spec,
                        sizeof(PyPayloadObject),
                        0,
                        Py_TPFLAGS_DEFAULT | immutable_type,
                        k == index_of(EventKind::work) ? work_slots : window_slots};
    return PyRef{PyType_FromSpec(&spec)};
}

// --- event classes ---------------------------------------------------------------------------

EventKind variant_kind(PyTypeObject* type) {
    // Compares exact type pointers, so a subclass would not match. A type that matches none ends
    // in fail, which guard turns into the internal error.
    const EventTypes& all = event_types();
    for (std::size_t k = 0; k < kind_count; ++k) {
        if (all.variants[k] == type) {
            return static_cast<EventKind>(k);
        }
    }
    fail("assertion failed: the type is an event variant");
}

// Passing 5 to PyEvent_Work gives "argument '_0': 'int' object cannot be converted to 'PyWork'".
[[noreturn]] void raise_conversion(PyObject* object, const char* target, const char* argument) {
    PyRef name = type_qualname(object);
    PyErr_Format(PyExc_TypeError,
                 "argument '%s': '%U' object cannot be converted to '%s'",
                 argument,
                 name.get(),
                 target);
    throw PyErrorSet{};
}

PyObject* event_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guard<PyObject*>(nullptr, [&] {
        const EventKind kind = variant_kind(type);
        const std::string function = std::string(kinds[index_of(kind)].variant) + ".__new__";
        static constexpr const char* names[] = {"_0"};
        std::array<PyObject*, 1> slots{};
        bind_arguments(function.c_str(), names, 1, args, kwargs, slots);
        PyTypeObject* payload_type = event_types().payloads[index_of(kind)];
        // This check must come before value_of, whose cast would read any other object's memory as
        // an EventValue.
        if (!PyObject_TypeCheck(slots[0], payload_type)) {
            raise_conversion(slots[0], kinds[index_of(kind)].payload, "_0");
        }
        // The value is copied, so the event keeps no reference to the payload it was made from.
        EventValue value = value_of(slots[0]);
        value.kind = kind;
        return new_object(type, value).release();
    });
}

// Each read makes a new payload, so e._0 is e._0 is False in Python.
PyObject* get_payload(PyObject* self, void*) {
    return guard<PyObject*>(nullptr, [&] { return new_payload(value_of(self)).release(); });
}

Py_ssize_t event_length(PyObject*) noexcept {
    return 1;
}

PyRef event_item(PyObject* self, PyObject* index) {
    // Only the variant classes carry these slots, so this holds unless a caller misuses them.
    const EventTypes& all = event_types();
    // Needed before value_of below, since the cast there does not look at the type.
    bool is_variant = false;
    for (PyTypeObject* variant : all.variants) {
        is_variant = is_variant || Py_IS_TYPE(self, variant);
    }
    if (!is_variant) {
        PyRef name = type_qualname(self);
        PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to 'PyEvent'", name.get());
        throw PyErrorSet{};
    }
    const std::size_t position = convert_argument("idx", index, to_size);
    // The single payload sits at 0. For position 1 the IndexError is also what tells Python's
    // sequence iteration to stop.
    if (position != 0) {
        PyErr_SetString(PyExc_IndexError, "tuple index out of range");
        throw PyErrorSet{};
    }
    return new_payload(value_of(self));
}

PyObject* event_subscript(PyObject* self, PyObject* index) {
    return guard<PyObject*>(nullptr, [&] { return event_item(self, index).release(); });
}

// Iteration goes through this slot: position 0 yields the payload, position 1 stops.
PyObject* event_sequence_item(PyObject* self, Py_ssize_t position) {
    // Boxes the position as a Python int so that this slot and event_subscript share the checks of
    // event_item.
    return guard<PyObject*>(nullptr, [&] {
        PyRef index{check(PyLong_FromSsize_t(position))};
        return event_item(self, index.get()).release();
    });
}

PyGetSetDef variant_getset[] = {
    {"_0", get_payload, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot event_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(no_constructor)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {0, nullptr},
};

// The base-type flag is required for the variants to derive from this class. The immutable flag is
// left out because event_types still has to set Work, Wait and Travel on it.
PyType_Spec event_spec = {
    "builtins.PyEvent",
    sizeof(PyEventObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    event_slots,
};

// The type copies what it keeps of a spec, so the spec and its slots may live on the stack.
PyRef create_variant(std::size_t k, PyObject* bases) {
    // With no tp_iter slot, iteration falls back to sq_item, while e[0] goes through mp_subscript.
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(kinds[k].variant_doc)},
        {Py_tp_new, reinterpret_cast<void*>(event_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {Py_tp_getset, variant_getset},
        {Py_sq_length, reinterpret_cast<void*>(event_length)},
        {Py_sq_item, reinterpret_cast<void*>(event_sequence_item)},
        {Py_mp_length, reinterpret_cast<void*>(event_length)},
        {Py_mp_subscript, reinterpret_cast<void*>(event_subscript)},
        {0, nullptr},
    };
    PyType_Spec spec = {kinds[k].variant_spec, sizeof(PyEventObject), 0, Py_TPFLAGS_DEFAULT, slots};
    return PyRef{PyType_FromSpecWithBases(&spec, bases)};
}

// Prints the Python error behind a failed class creation and fails with the class's name.
PyTypeObject* created(PyObject* type, const char* name) {
    // Printing also clears the Python error, so that guard can set the internal error from the
    // failure thrown next.
    if (type == nullptr) {
        PyErr_PrintEx(0);
        fail(std::string("failed to create type object for ") + name);
    }
    return reinterpret_cast<PyTypeObject*>(type);
}

// Has to run before make_immutable, after which setting an attribute on the class fails.
void add_class_attribute(PyTypeObject* owner, const char* name, PyObject* value) {
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(owner), name, value) < 0) {
        PyErr_PrintEx(0);
        fail(std::string("failed to create type object for ") + type_name(owner));
    }
}

const EventTypes& event_types() {
    if (types_ready) {
        return types;
    }
    // Partly made classes are dropped, so a later attempt starts afresh.
    EventTypes made;
    // Owns the classes while they are being made: slot 0 is PyEvent, 1 to 3 the variants, 4 to 6
    // the payloads. If a step throws, the array drops whatever exists so far.
    PyRef keep[1 + 2 * kind_count];
    keep[0] = PyRef{PyType_FromSpec(&event_spec)};
    made.event = created(keep[0].get(), "PyEvent");
    PyRef base{PyTuple_Pack(1, made.event)};
    if (!base) {
        // A null type makes created throw, so base is set beyond this point.
        created(nullptr, kinds[0].variant);
    }
    // The tuple ("_0",) lets a pattern such as case PyEvent.Work(w) bind w to the payload.
    PyRef match_args{Py_BuildValue("(s)", "_0")};
    if (!match_args) {
        created(nullptr, kinds[0].variant);
    }
    for (std::size_t k = 0; k < kind_count; ++k) {
        keep[1 + k] = create_variant(k, base.get());
        made.variants[k] = created(keep[1 + k].get(), kinds[k].variant);
        add_class_attribute(made.variants[k], "__match_args__", match_args.get());
    }
    for (std::size_t k = 0; k < kind_count; ++k) {
        add_class_attribute(
            made.event, kinds[k].attribute, reinterpret_cast<PyObject*>(made.variants[k]));
    }
    for (std::size_t k = 0; k < kind_count; ++k) {
        keep[1 + kind_count + k] = create_payload(k);
        made.payloads[k] = created(keep[1 + kind_count + k].get(), kinds[k].payload);
    }
    if (types_ready) {
        // Code run while ours were made (a finalizer called by the garbage collector) made and
        // used a set already: keep that one, so that its objects stay valid, and drop ours.
        return types;
    }
    // All attributes are in place by now and no caller has seen the classes yet. The payload
    // classes already carry the flag.
    make_immutable(made.event);
    for (PyTypeObject* variant : made.variants) {
        make_immutable(variant);
    }
    for (PyRef& type : keep) {
        type.release();  // kept for the life of the process
    }
    types = made;
    types_ready = true;
    return types;
}

}  // namespace

// An empty schedule gives an empty list, though the classes are still created.
PyRef schedule_list(const std::vector<ScheduleEvent>& schedule) {
    const EventTypes& all = event_types();
    // The slots start out null, which list deallocation accepts, so a throw halfway through the
    // loop frees the items placed so far.
    PyRef list{check(PyList_New(static_cast<Py_ssize_t>(schedule.size())))};
    for (std::size_t k = 0; k < schedule.size(); ++k) {
        const EventValue value = event_value(schedule[k]);
        PyRef item = new_object(all.variants[index_of(value.kind)], value);
        // The macro overwrites the slot without dropping an old item, which is fine only because
        // each slot is filled once; release keeps item from dropping the reference the list now
        // owns.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());  // steals
    }
    return list;
}

}  // namespace ambling_heron
