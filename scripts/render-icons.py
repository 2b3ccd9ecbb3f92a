#!/usr/bin/env python3
"""Renders desktop/icons/quelvo.svg into the PNG sizes of the hicolor icon theme.

Run it by hand after changing the SVG and commit the PNGs; the build does not need it. It uses the
system's librsvg and cairo libraries directly, so no converter program has to be installed.
"""
import ctypes
import ctypes.util
import pathlib
import sys

SIZES = (16, 32, 48, 64, 128, 256)


class RsvgRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double),
                ("width", ctypes.c_double), ("height", ctypes.c_double)]


def load(name, soname):
    path = ctypes.util.find_library(name) or soname
    return ctypes.CDLL(path)


def main():
    icons = pathlib.Path(__file__).resolve().parent.parent / "desktop" / "icons"
    svg = icons / "quelvo.svg"
    rsvg = load("rsvg-2", "librsvg-2.so.2")
    cairo = load("cairo", "libcairo.so.2")
    gobject = load("gobject-2.0", "libgobject-2.0.so.0")

    rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
    rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    rsvg.rsvg_handle_render_document.restype = ctypes.c_int
    rsvg.rsvg_handle_render_document.argtypes = [
        ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(RsvgRectangle), ctypes.c_void_p]
    cairo.cairo_image_surface_create.restype = ctypes.c_void_p
    cairo.cairo_image_surface_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
    cairo.cairo_create.restype = ctypes.c_void_p
    cairo.cairo_create.argtypes = [ctypes.c_void_p]
    cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
    cairo.cairo_surface_write_to_png.restype = ctypes.c_int
    cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]
    gobject.g_object_unref.argtypes = [ctypes.c_void_p]

    handle = rsvg.rsvg_handle_new_from_file(str(svg).encode(), None)
    if not handle:
        sys.exit(f"cannot read {svg}")
    for size in SIZES:
        surface = cairo.cairo_image_surface_create(0, size, size)  # CAIRO_FORMAT_ARGB32
        cr = cairo.cairo_create(surface)
        viewport = RsvgRectangle(0, 0, size, size)
        if not rsvg.rsvg_handle_render_document(handle, cr, ctypes.byref(viewport), None):
            sys.exit(f"cannot render {size}x{size}")
        out = icons / f"quelvo-{size}.png"
        if cairo.cairo_surface_write_to_png(surface, str(out).encode()) != 0:
            sys.exit(f"cannot write {out}")
        cairo.cairo_destroy(cr)
        cairo.cairo_surface_destroy(surface)
        print(out)
    gobject.g_object_unref(handle)


if __name__ == "__main__":
    main()
