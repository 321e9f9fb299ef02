"""A 12-bit DICOM picture (made by pydicom) opened as 8 bits asks for its window: the centre
40 and width 400 typed into the dialog map its samples to the 8-bit picture that opens,
equal to numpy's windowing round((v - (40 - 200)) x 255 / 400), held to 0..255, in the
saved PNG."""

import os

from journey import Session, full_size, main, save_as, text, type_into, wait_until

DIALOG = "^DICOM Window$"


def make_dicom(path, samples):
    import pydicom
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.Modality = "OT"
    ds.Rows, ds.Columns = samples.shape
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 12, 11
    ds.PixelRepresentation = 0
    ds.PixelData = samples.astype("<u2").tobytes()
    ds.save_as(path, write_like_original=False)
    assert pydicom.dcmread(path).pixel_array.shape == samples.shape


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        side = 256 if full_size() else 64
        rng = np.random.default_rng(143)
        samples = rng.integers(0, 600, (side, side))
        path = os.path.join(s.work, "scan.dcm")
        make_dicom(path, samples)

        # Shown as 8 bits, so that a window chooses which of the 12 bits show.
        s.launch(path, "-ODDicomImport16BitPerChannel", "NO")
        dialog = s.wait_window(DIALOG)
        centre = s.wait_control(dialog, name="^Centre$")
        width = s.wait_control(dialog, name="^Width$")
        type_into(s, dialog, centre, "40")
        type_into(s, dialog, width, "400")
        wait_until(lambda: text(centre) == "40.0" and text(width) == "400.0", 30,
                   "the window 40 / 400 (%r, %r)" % (text(centre), text(width)))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(DIALOG)
        win = s.wait_window(r"^scan\.dcm")
        with Image.open(save_as(s, win, "scan.png")) as im:
            pixels = np.asarray(im.convert("L")).astype(int)
        low = 40 - 400 / 2
        expected = np.clip(np.floor((samples - low) * 255 / 400 + 0.5), 0, 255).astype(int)
        assert pixels.shape == expected.shape, pixels.shape
        assert np.abs(pixels - expected).max() <= 1, "the picture is not the typed window (%d)" % np.abs(
            pixels - expected).max()


if __name__ == "__main__":
    main(journey)
