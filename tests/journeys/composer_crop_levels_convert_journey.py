"""A crop with levels, adjusted in the composer, comes out of the convert window exactly
as the composer exports it. The photo (1,500 x 1,000) carries the composer's stored crop
of top 0.1, left 0.1, bottom 0.8, right 0.8 and a levels effect (input 20 to 230, gamma
1.3, output 30 to 220), not yet applied (its XMP, embedded with ExifTool). The composer's
Export… and the browser's Convert and Modify both write PNGs; Pillow reads them: both
are 1,050 x 700 and every sample is equal, and the levels did act (every sample lies
within the output range, which the plain crop of the photo leaves)."""

from composer_adjusted_convert_journey import composer_against_convert
from journey import main

CROPPED = (1050, 700)

PACKET = """<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:od="http://ns.ordalith.org/xmp/od/1.0/"
 od:UnappliedEffects="True" od:HasCrop="True" od:RelativeCropValues="True" od:CropTop="0.100000"
 od:CropLeft="0.100000" od:CropBottom="0.800000" od:CropRight="0.800000" od:CropAngle="0.000000"
 od:LevelsInLow="20" od:LevelsInHigh="230" od:LevelsInMedium="1.300000" od:LevelsOutLow="30"
 od:LevelsOutHigh="220">
<od:EffectsOrder><rdf:Seq><rdf:li>9</rdf:li><rdf:li>3</rdf:li></rdf:Seq></od:EffectsOrder>
</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>"""


def journey():
    pixels = composer_against_convert(PACKET, CROPPED, 0)
    # The crop of the photo's gradients starts near red 20 and green 18: levels lift the
    # darkest samples to the output black of 30 and hold the lightest below 220.
    low, high = int(pixels.min()), int(pixels.max())
    assert low >= 29 and high <= 221, "samples run from %d to %d: the levels did not act" % (low, high)


if __name__ == "__main__":
    main(journey)
