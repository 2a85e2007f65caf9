#pragma once

// The EQ-view actions shared by inputs and outputs, over any shelf or cell
// with freqHide, enabled and gain. Hidden blocks belong to the loudspeaker
// preset and are left as they are.
namespace ChannelEq {

template <class Block>
void setBypassed(Block *block, bool bypassed)
{
    if (!block->freqHide()->value())
        block->enabled()->actionSet(!bypassed);
}

template <class Block>
void resetGain(Block *block)
{
    if (!block->freqHide()->value() && block->enabled()->value())
        block->gain()->actionSet(0.0);
}

} // namespace ChannelEq
