/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The peer that the WAV reader is held to: a sound file read whole with
 * libsndfile's sf_readf_float into one array, then the least, greatest and
 * mean of its first channel printed, as a program in C would do it. */
#include <sndfile.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    SF_INFO info = {0};
    SNDFILE *file = argc == 2 ? sf_open(argv[1], SFM_READ, &info) : NULL;
    if (!file) {
        fprintf(stderr, "usage: sndfile_read FILE (a sound file libsndfile reads)\n");
        return 1;
    }
    float *samples = malloc(sizeof(float) * (size_t)info.frames * (size_t)info.channels + 1);
    if (!samples || sf_readf_float(file, samples, info.frames) != info.frames)
        return 1;
    float least = samples[0], most = samples[0];
    double sum = 0;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        float v = samples[i * info.channels];
        least = v < least ? v : least;
        most = v > most ? v : most;
        sum += v;
    }
    printf("%lld frames: %g to %g, mean %g\n", (long long)info.frames, least, most, sum / (double)info.frames);
    sf_close(file);
    free(samples);
    return 0;
}
