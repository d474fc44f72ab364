// The plug-in's GIMP-free part: the size of the dialog's preview, and the watch that notices
// GIMP's quit message.
#include <gtest/gtest.h>
#include <unistd.h>

#include "gimp/pipe_watch.h"
#include "gimp/preview_size.h"

namespace {

TEST(GimpPreview, FitsTheBoxWithoutEnlarging)
{
    struct Case {
        int32_t width, height, previewWidth, previewHeight;
    };
    const Case cases[] = {
        {200, 150, 200, 150},                       // fits: shown whole, pixel for pixel
        {4000, 3000, 300, 225},                     // the longer side fills the box
        {3000, 4000, 225, 300}, {32767, 5, 300, 1}, // a sliver keeps a row
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const PreviewSize size = FitPreview(c.width, c.height);
        EXPECT_EQ(size.width, c.previewWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.previewHeight) << c.width << "x" << c.height;
        EXPECT_LE(size.scale, 1.0);
    }
}

// The abort callback answers true once GIMP has written, or closed its end.
TEST(GimpPipe, InputOrAClosedWriterIsNoticed)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(PipeHasInput(ends[0]));
    ASSERT_EQ(write(ends[1], "q", 1), 1);
    EXPECT_TRUE(PipeHasInput(ends[0]));
    char byte;
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_FALSE(PipeHasInput(ends[0]));
    close(ends[1]);
    EXPECT_TRUE(PipeHasInput(ends[0]));
    close(ends[0]);
    EXPECT_FALSE(PipeHasInput(-1));
}

} // namespace
