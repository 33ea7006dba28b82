// Layering fixture, case prototype: the bottom library declares a function of the top
// one by hand and calls it; no include line shows it.
int high();

int low()
{
    return high() - 1;
}
