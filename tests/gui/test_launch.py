"""The application starts on a display and its main window can be found and
read through the accessibility bus."""

import sys

import brindell_gui


def main(app_path):
    with brindell_gui.session(app_path) as app:
        # The top-level window is a plain widget, a "filler" to AT-SPI.
        app.wait_for(name="Photo Organizer")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
