"""A real sort where one copy cannot be made (a file stands where its dated
folder must go): the run ends saying one failed, and the plan row of that
photo reads FAILED while the others read COPY, as the plan list gives them
to a screen reader."""

import os
import sys

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "Trip/IMG_0002.jpg": "2021:12:31 23:59:00",
}


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        # The year folder of the second photo cannot be made.
        with open(os.path.join(dest, "2021"), "w") as blocker:
            blocker.write("not a folder")
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def run(app_path, source, dest):
    settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
    with brindell_gui.session(app_path, settings) as app:
        app.wait_for(name="Photo Organizer")
        app.sort_now()
        app.wait_until(lambda: len(app.plan_rows()) == 2, "two plan rows", timeout=60)

        def row_of(name):
            found = [r for r in app.plan_rows() if os.sep + name + " to " in r]
            return found[0] if found else ""

        app.wait_until(lambda: ", FAILED" in row_of("IMG_0002.jpg"), "the failed photo's row to read FAILED",
                       timeout=60)
        if ", COPY" not in row_of("IMG_0001.jpg") or ", FAILED" in row_of("IMG_0001.jpg"):
            raise AssertionError("the copied photo's row reads %r" % row_of("IMG_0001.jpg"))
        if ", COPY" in row_of("IMG_0002.jpg"):
            raise AssertionError("the failed photo's row still reads COPY: %r" % row_of("IMG_0002.jpg"))


if __name__ == "__main__":
    main(sys.argv[1])
